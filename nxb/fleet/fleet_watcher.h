#pragma once
// Follows other machines of the fleet for a core that imports their modules: their module
// table entries from the module bucket and their line batches from the stream, live or from a
// moment in the past on. Both come on NATS's threads and wait in a bounded hand-over until the
// core takes them on its own thread; an event descriptor is readable while they wait. What the
// fleet sends is checked before it is handed over: a batch or an entry must belong to the
// machine and the module its subject or key names, and the machine must be one that is watched.
//
// Replaying each module's last lines, the watcher reads the watched part of the stream from its
// start up to the message that was last when it subscribed, keeps only the newest lines of each
// module, and hands them over, one batch a module, before the first live line.
#include <nats/nats.h>

#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "fleet/fleet_connection.h"
#include "fleet/fleet_steering.h"
#include "fleet/line_batch.h"
#include "fleet/module_record.h"

namespace fleet {

struct WatchEvent {
    enum class Kind { kModule, kModuleGone, kBatch, kSteered };
    Kind kind = Kind::kBatch;
    FleetModule module;  // kModule; kModuleGone: its machine and name
    LineBatch batch;     // kBatch
    SteerAnswer answer;  // kSteered
};

class FleetWatcher {
  public:
    // Batches waiting for the core beyond this many bytes are dropped and counted lost.
    static constexpr size_t kHandOverBytes = size_t(64) << 20;

    FleetWatcher(FleetOptions options, std::FILE* messages = stderr);
    ~FleetWatcher();
    FleetWatcher(const FleetWatcher&) = delete;
    FleetWatcher& operator=(const FleetWatcher&) = delete;

    void Start();
    void Stop();

    int WakeDescriptor() const { return wake_; }
    // Takes what came since the last take, in the order it came, and the lines dropped meanwhile.
    void Take(std::vector<WatchEvent>* events, uint64_t* lost);
    // Hands an answer of the steering over with the rest; from any thread.
    void Steered(SteerAnswer answer);

  private:
    using ModuleKey = std::pair<std::string, std::string>;  // machine, module
    struct Follow {
        std::string filter;
        natsSubscription* subscription = nullptr;
        uint64_t lastSequence = 0;  // of the stream, once a batch came
        // While each module's last lines are replayed: the stream's last message when the
        // replay began, and the lines kept so far; 0 once they are handed over.
        uint64_t replayUntil = 0;
        std::map<ModuleKey, std::deque<FleetLine>> replayed;
        class FleetWatcher* owner = nullptr;
    };

    void Run();
    std::string Connect();
    std::string Subscribe(Follow& follow);
    void Disconnect();
    void WatchModules();
    void TakeEntry(kvEntry* entry);
    static void OnBatch(natsConnection*, natsSubscription*, natsMsg* msg, void* closure);
    void TakeBatch(Follow& follow, natsMsg* msg);
    std::string StartReplay(Follow& follow);
    void KeepForReplay(Follow& follow, LineBatch batch) const;
    void EndReplay(Follow& follow);
    void HandOver(WatchEvent event, size_t bytes);
    bool Watches(std::string_view machine) const;
    bool WaitOrStop(std::chrono::milliseconds wait);

    FleetOptions options_;
    std::FILE* messages_;
    FleetConnection connection_;
    std::vector<Follow> follows_;
    kvWatcher* moduleWatch_ = nullptr;
    std::map<std::string, FleetModule> entries_;  // by key, for deletions
    bool saidUnreachable_ = false;
    int wake_ = -1;

    std::mutex mutex_;
    std::condition_variable stopped_;
    std::vector<WatchEvent> handOver_;
    size_t handOverBytes_ = 0;
    uint64_t lost_ = 0;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace fleet
