#pragma once
// One module's connection to the core. Trace calls filter by the switches the core pushed and
// append records to a buffer; the library's own thread writes the buffer to the core in large
// writes and receives the core's messages, so that a trace call costs no system call.
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "nxb/nxb.h"
#include "protocol/client_protocol.h"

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
    ModuleClient(int fd, int wake, const wire::ModuleDefinition& definition,
                 ModuleHandlers handlers, bool globalDebug);
    void AppendRecord(std::string_view line);
    void CloseFrame();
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

    std::atomic<bool> globalDebug_;
    std::atomic<bool> moduleDebug_{true};
    std::array<std::atomic<uint16_t>, wire::kMaxCategories> categories_{};  // enabled << 8 | level

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<uint8_t> pending_;  // frames not yet taken by the writer
    size_t openFrame_ = SIZE_MAX;   // where the frame being filled begins in pending_
    uint64_t traced_ = 0;           // bytes ever put into pending_
    uint64_t written_ = 0;          // bytes ever written to the core
    bool writerIdle_ = false;
    bool stopping_ = false;
    std::atomic<bool> dead_{false};

    // The writer thread's own state.
    std::vector<uint8_t> output_;
    size_t outputAt_ = 0;
    std::vector<uint8_t> input_;
    std::thread thread_;
};

}  // namespace nxb
