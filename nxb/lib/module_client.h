#pragma once
// One module's life with the core. Trace calls filter by the switches the core pushed and write
// their lines into the ring of the current link (core_link.h), each thread into its own lane,
// without a system call unless the core sleeps. The library's own thread receives the core's
// messages and sends the answers to them. When the core goes away the module goes on: its lines
// are counted as lost until the thread has registered it with the next core that answers, with
// the switches as they stand, and the count then reaches the monitor as any loss does.
//
// A child forked from the module's process gets no part of the module: its trace calls fail with
// NXB_E_CLOSED, and freeing the module there only lets go of the child's copies.
#include <pthread.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core_link.h"
#include "fork_watch.h"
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
    ModuleClient(int wake, std::unique_ptr<CoreLink> link, const wire::ModuleDefinition& definition,
                 ModuleHandlers handlers);
    // "HH:MM:SS,mmm ": the time stamp of a line traced now.
    static void MakeStamp(int32_t utcOffset, char* out);
    void WriteLine(CoreLink& link, std::string_view stamp, std::string_view text);
    void CountGapLines(std::string_view text);
    void StopWriter();
    void WakeWriter(std::unique_lock<std::mutex>& lock);

    // The library's own thread.
    static void* RunWriter(void* client);
    void Run();
    // Serves the current link until it breaks (true) or the module ends (false).
    bool Serve(CoreLink& link);
    bool TakePending(bool* idle);
    bool WriteOutput(CoreLink& link);
    bool ReadControl(CoreLink& link);
    void Dispatch(const wire::ControlMessage& message);
    // Queues the Applied answer to a Sync; runs on the writer thread, which sends it next.
    void Answer(uint32_t sequence);
    void LoseLink(CoreLink& link);
    // Registers with the next core that answers, trying again after pauses that grow; false
    // when the module ends first.
    bool Relink();
    bool PauseUnlessStopping(std::chrono::milliseconds pause);
    wire::ModuleDefinition DefinitionNow() const;
    void Adopt(std::unique_ptr<CoreLink> link);
    void MoveGapLoss(CoreLink& link);

    const int wake_;
    const wire::ModuleDefinition definition_;
    const ModuleHandlers handlers_;
    const size_t maxText_;
    const std::string head_;  // "<name> ", with which every line begins
    const LaneClaims claims_{ring::kOwnLanes, ring::kSharedLane};
    const ForkWatch forks_;

    // Trace calls write into the current link's ring; none while the module has no core.
    std::atomic<CoreLink*> link_;
    // Every link the module had, the current one last: trace calls may hold on to an old one.
    std::vector<std::unique_ptr<CoreLink>> links_;
    // Lines traced while the module had no core, not yet handed to a link as lost.
    std::atomic<uint64_t> gapLost_{0};

    std::atomic<bool> globalDebug_;
    std::atomic<bool> moduleDebug_{true};
    std::array<std::atomic<uint16_t>, wire::kMaxCategories> categories_{};  // enabled << 8 | level

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<uint8_t> pending_;  // answers not yet taken by the writer
    uint64_t traced_ = 0;           // bytes ever put into pending_
    uint64_t written_ = 0;          // bytes ever written to the core, or given up with a link
    bool writerIdle_ = false;
    bool stopping_ = false;
    bool linked_ = true;

    // The writer thread's own state.
    std::vector<uint8_t> output_;
    size_t outputAt_ = 0;
    // A POSIX thread rather than a std::thread: a forked child's copy must let go of it without
    // joining a thread that does not run there, which a std::thread does not allow.
    pthread_t thread_{};
    bool threadStarted_ = false;
};

}  // namespace nxb
