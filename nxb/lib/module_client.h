#pragma once
// One module's connection to the core. Trace calls filter by the switches the core pushed and
// write their lines into the ring shared with the core (protocol/trace_ring.h), each thread into
// its own lane, without a system call unless the core sleeps. The library's own thread receives the
// core's messages and sends the answers to them.
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/receive_buffer.h"
#include "base/shared_memory.h"
#include "lane_claims.h"
#include "nxb/nxb.h"
#include "protocol/client_protocol.h"
#include "protocol/trace_ring.h"

namespace nxb {

struct ModuleHandlers {
    nxb_category_listener onCategory = nullptr;
    void* listenerContext = nullptr;
    std::vector<nxb_action_def> actions;  // handler and context of each action, in order
};

class ModuleClient {
  public:
    // Connects and registers; on failure returns the nxb_result and a message in *error.
    static int Connect(const wire::ModuleDefinition& definition, ModuleHandlers handlers,
                       std::unique_ptr<ModuleClient>* client, std::string* error);
    ~ModuleClient();
    ModuleClient(const ModuleClient&) = delete;
    ModuleClient& operator=(const ModuleClient&) = delete;

    int Trace(uint32_t category, int level, std::string_view text);
    bool Enabled(uint32_t category, int level) const;
    int CategoryIndex(std::string_view name) const;
    int Flush();

  private:
    struct Ring {
        std::unique_ptr<platform::SharedMemory> memory;
        int wake = -1;  // the core watches it
    };

    ModuleClient(int fd, int wake, Ring ring, const wire::ModuleDefinition& definition,
                 ModuleHandlers handlers, const wire::ControlMessage& registered);
    static int AttachRing(int fd, int32_t utcOffset, Ring* ring, std::string* error);
    // "HH:MM:SS,mmm ": the time stamp of a line traced now.
    void MakeStamp(char* out) const;
    void WriteLine(std::string_view stamp, std::string_view text);
    bool WriteWithin(size_t lane, std::string_view stamp, std::string_view text,
                     std::chrono::milliseconds wait);
    bool WaitAndWrite(size_t lane, std::string_view stamp, std::string_view text,
                      std::chrono::milliseconds wait);
    void WakeWriter(std::unique_lock<std::mutex>& lock);
    void Run();
    bool TakePending(bool* idle);
    bool WriteOutput();
    bool ReadControl();
    void Dispatch(const wire::ControlMessage& message);
    // Queues the Applied answer to a Sync; runs on the writer thread, which sends it next.
    void Answer(uint32_t sequence);
    void MarkDead();

    const int fd_;
    const int wake_;
    const wire::ModuleDefinition definition_;
    const ModuleHandlers handlers_;
    const size_t maxText_;
    const std::string head_;  // "<name> ", with which every line begins
    const Ring ringFiles_;
    std::vector<ring::LaneWriter> lanes_;
    const LaneClaims claims_{ring::kOwnLanes, ring::kSharedLane};
    const std::chrono::milliseconds overflowWait_;
    // A lane stayed full for overflowWait_: its lines are dropped at once until it takes one again.
    std::array<std::atomic<bool>, ring::kLanes> overflowing_{};

    std::atomic<bool> globalDebug_;
    std::atomic<bool> moduleDebug_{true};
    std::array<std::atomic<uint16_t>, wire::kMaxCategories> categories_{};  // enabled << 8 | level

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<uint8_t> pending_;  // answers not yet taken by the writer
    uint64_t traced_ = 0;           // bytes ever put into pending_
    uint64_t written_ = 0;          // bytes ever written to the core
    bool writerIdle_ = false;
    bool stopping_ = false;
    std::atomic<bool> dead_{false};

    // The writer thread's own state.
    std::vector<uint8_t> output_;
    size_t outputAt_ = 0;
    platform::ReceiveBuffer input_;
    std::thread thread_;
};

}  // namespace nxb
