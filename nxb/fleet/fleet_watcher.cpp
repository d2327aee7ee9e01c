/*
 * Runs the watch on a thread of its own. Run connects, subscribes one ordered consumer for each
 * filter, then polls the module bucket's watch, while batches arrive on NATS's threads through
 * OnBatch into TakeBatch. Every event, from either side or from Steered, goes through HandOver
 * into handOver_ under the mutex. The eventfd is written when that list turns from empty to
 * non-empty, and also when a batch is dropped, so the core can drain everything with Take once the
 * descriptor is readable. A failing module watch tears the whole connection down, and Run builds
 * it again, each Follow resuming after the last sequence it saw.
 */
#include "fleet/fleet_watcher.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include "fleet/fleet_subjects.h"

namespace fleet {

namespace {

constexpr std::chrono::milliseconds kConnectTimeout{2000};
// After a failed connect, Run waits this long, or until stopped, before the next attempt.
constexpr std::chrono::milliseconds kRetry{1000};
// How often the module watch looks whether to stop.
constexpr int64_t kModuleLookMs = 250;

// "<machine>.<module token>" of a subject's last two tokens, or of a module bucket key.
bool SplitMachineKey(std::string_view key, std::string_view* machine, std::string_view* token) {
    // Exactly one dot: "m.tok" splits into "m" and "tok", while "m" and "m.a.b" are refused.
    const size_t dot = key.find('.');
    if (dot == std::string_view::npos || key.find('.', dot + 1) != std::string_view::npos)
        return false;
    *machine = key.substr(0, dot);
    *token = key.substr(dot + 1);
    return true;
}

// Whether the batch is what its subject says: the named machine's named module.
bool BelongsToSubject(const LineBatch& batch, std::string_view subject) {
    constexpr std::string_view kPrefix = "nxb.lines.";
    // The batch's own machine and module must give exactly the subject's last two tokens; e.g.
    // subject nxb.lines.m1.a%2Eb needs machine "m1" and module "a.b".
    if (!subject.starts_with(kPrefix)) return false;
    std::string_view machine, token;
    return SplitMachineKey(subject.substr(kPrefix.size()), &machine, &token) &&
           batch.machine == machine && ModuleToken(batch.module) == token;
}

size_t BatchBytes(const LineBatch& batch) {
    // Counts the batch and line structs plus each line's text bytes; this is the measure the
    // hand-over bound uses.
    size_t bytes = sizeof batch;
    for (const FleetLine& line : batch.lines) bytes += sizeof line + line.text.size();
    return bytes;
}

}  // namespace

FleetWatcher::FleetWatcher(FleetOptions options, std::FILE* messages)
    : options_(std::move(options)),
      messages_(messages),
      connection_(options_),
      wake_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    // Watching every machine uses the single filter from LineFilter("", ""); otherwise each listed
    // machine gets a filter of its own, with its own Follow and sequence.
    std::vector<std::string> filters;
    if (options_.watch.everyMachine) {
        filters.push_back(LineFilter("", ""));
    } else {
        for (const std::string& machine : options_.watch.machines)
            filters.push_back(LineFilter(machine, ""));
    }
    // follows_ is sized only here, so the Follow addresses handed to NATS as closures keep
    // pointing at the same elements.
    follows_.resize(filters.size());
    for (size_t i = 0; i < filters.size(); ++i) {
        follows_[i].filter = std::move(filters[i]);
        follows_[i].owner = this;
    }
}

FleetWatcher::~FleetWatcher() {
    Stop();
    if (wake_ >= 0) close(wake_);
}

void FleetWatcher::Start() {
    if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
}

void FleetWatcher::Stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    stopped_.notify_all();
    // Run disconnects on its own way out of the loop; Stop only wakes the thread and joins it.
    if (thread_.joinable()) thread_.join();
}

void FleetWatcher::Take(std::vector<WatchEvent>* events, uint64_t* lost) {
    uint64_t count = 0;
    // Resets the eventfd counter; the descriptor is nonblocking, so with nothing written the read
    // fails and counts nothing. An event handed over after the lock below is released finds the
    // list empty and writes again, so no event waits without a signal.
    if (read(wake_, &count, sizeof count) < 0) count = 0;
    std::lock_guard lock(mutex_);
    events->swap(handOver_);
    handOver_.clear();
    handOverBytes_ = 0;
    *lost = lost_;
    lost_ = 0;
}

void FleetWatcher::Steered(SteerAnswer answer) {
    WatchEvent event;
    event.kind = WatchEvent::Kind::kSteered;
    event.answer = std::move(answer);
    // Zero bytes: an answer is never dropped by the bound.
    HandOver(std::move(event), 0);
}

// Connects and follows until stopped; after a failure it says once why and tries again.
void FleetWatcher::Run() {
    // A zero wait only checks stopping_ between rounds; WatchModules blocks at most kModuleLookMs,
    // so Stop is noticed within about that long.
    while (!WaitOrStop(std::chrono::milliseconds(0))) {
        // moduleWatch_ is null until Connect succeeds and again after any Disconnect, which is how
        // a broken watch leads to a new connection.
        if (moduleWatch_ == nullptr) {
            const std::string problem = Connect();
            if (!problem.empty()) {
                // The reason is printed once per outage; saidUnreachable_ is cleared by the next
                // successful connect.
                if (!saidUnreachable_)
                    std::fprintf(messages_, "fleet: cannot watch yet: %s; trying again\n",
                                 problem.c_str());
                std::fflush(messages_);
                saidUnreachable_ = true;
                // Drops whatever the failed attempt did open, so the next Connect starts from a
                // closed connection.
                Disconnect();
                WaitOrStop(kRetry);
                continue;
            }
            saidUnreachable_ = false;
        }
        WatchModules();
    }
    Disconnect();
}

bool FleetWatcher::WaitOrStop(std::chrono::milliseconds wait) {
    std::unique_lock lock(mutex_);
    stopped_.wait_for(lock, wait, [this] { return stopping_; });
    return stopping_;
}

std::string FleetWatcher::Connect() {
    std::string problem = connection_.Open(kConnectTimeout, FleetConnection::Use::kRead);
    if (!problem.empty()) return problem;
    // Without the module bucket there is nothing to watch yet, and Run tries again later.
    if (connection_.Modules() == nullptr) return "no machine has exported its modules yet";
    for (Follow& follow : follows_) {
        problem = Subscribe(follow);
        if (!problem.empty()) return problem;
    }
    kvWatchOptions watchOptions;
    kvWatchOptions_Init(&watchOptions);
    const natsStatus s = kvStore_WatchAll(&moduleWatch_, connection_.Modules(), &watchOptions);
    if (s != NATS_OK) {
        moduleWatch_ = nullptr;
        return connection_.Failure(s);
    }
    return {};
}

// An ordered consumer: the lines come in the stream's order, from where the last subscription
// ended, else from the time asked for, else from the start when each module's last lines are
// replayed, else from now.
std::string FleetWatcher::Subscribe(Follow& follow) {
    jsSubOptions options;
    jsSubOptions_Init(&options);
    options.Stream = kLineStream;
    options.Ordered = true;
    options.Config.DeliverPolicy = js_DeliverNew;
    // A resubscription continues after the last sequence seen, so no batch already handed over
    // comes again; e.g. lastSequence 41 resumes at 42.
    if (follow.lastSequence != 0) {
        options.Config.DeliverPolicy = js_DeliverByStartSequence;
        options.Config.OptStartSeq = follow.lastSequence + 1;
    } else if (options_.watch.since) {
        options.Config.DeliverPolicy = js_DeliverByStartTime;
        options.Config.OptStartTime = *options_.watch.since;
    } else if (options_.watch.lastLines) {
        // StartReplay records the stream's last sequence; an empty stream leaves replayUntil 0,
        // and delivery stays at new messages.
        if (std::string problem = StartReplay(follow); !problem.empty()) return problem;
        if (follow.replayUntil != 0) options.Config.DeliverPolicy = js_DeliverAll;
    }
    jsErrCode code = jsErrCode(0);
    const natsStatus s =
        js_Subscribe(&follow.subscription, connection_.JetStream(), follow.filter.c_str(),
                     &FleetWatcher::OnBatch, &follow, nullptr, &options, &code);
    if (s == NATS_OK) return {};
    follow.subscription = nullptr;
    return connection_.Failure(s);
}

void FleetWatcher::Disconnect() {
    if (moduleWatch_ != nullptr) kvWatcher_Destroy(moduleWatch_);
    moduleWatch_ = nullptr;
    for (Follow& follow : follows_) {
        if (follow.subscription != nullptr) {
            natsSubscription_Unsubscribe(follow.subscription);
            natsSubscription_Destroy(follow.subscription);
        }
        follow.subscription = nullptr;
    }
    connection_.Close();
}

void FleetWatcher::WatchModules() {
    kvEntry* entry = nullptr;
    const natsStatus s = kvWatcher_Next(&entry, moduleWatch_, kModuleLookMs);
    if (s == NATS_TIMEOUT) return;
    if (s != NATS_OK) {
        // Any other failure drops the connection; in the next round Run reconnects and starts a
        // new watch of the bucket.
        Disconnect();
        return;
    }
    // No entry marks the end of the entries that were there when the watch began.
    if (entry == nullptr) return;
    TakeEntry(entry);
    kvEntry_Destroy(entry);
}

void FleetWatcher::TakeEntry(kvEntry* entry) {
    const std::string key = kvEntry_Key(entry);
    std::string_view machine, token;
    if (!SplitMachineKey(key, &machine, &token) || !Watches(machine)) return;
    WatchEvent event;
    // A deletion carries no module, so only a module announced earlier becomes kModuleGone, named
    // as it was announced.
    if (kvEntry_Operation(entry) != kvOp_Put) {
        auto known = entries_.find(key);
        if (known == entries_.end()) return;
        event.kind = WatchEvent::Kind::kModuleGone;
        event.module = std::move(known->second);
        entries_.erase(known);
        HandOver(std::move(event), 0);
        return;
    }
    std::optional<FleetModule> module = DecodeModule(std::string_view(
        static_cast<const char*>(kvEntry_Value(entry)), size_t(kvEntry_ValueLen(entry))));
    // The entry's value must name the same machine and module as its key.
    if (!module || module->machine != machine || ModuleToken(module->name) != token) return;
    entries_[key] = *module;
    event.kind = WatchEvent::Kind::kModule;
    event.module = std::move(*module);
    HandOver(std::move(event), 0);
}

// This core's own lines and modules are its own already.
bool FleetWatcher::Watches(std::string_view machine) const {
    return machine != options_.name && options_.watch.Watches(machine);
}

void FleetWatcher::OnBatch(natsConnection*, natsSubscription*, natsMsg* msg, void* closure) {
    // Runs on a NATS thread; the message is destroyed here once TakeBatch has used it.
    Follow& follow = *static_cast<Follow*>(closure);
    follow.owner->TakeBatch(follow, msg);
    natsMsg_Destroy(msg);
}

// Until the replay ends, batches are history to keep the last lines of; it ends with the last
// message of the stream at its start, or with the last one there is.
void FleetWatcher::TakeBatch(Follow& follow, natsMsg* msg) {
    jsMsgMetaData* meta = nullptr;
    uint64_t pending = 0;
    if (natsMsg_GetMetaData(&meta, msg) == NATS_OK) {
        // Recorded even for a batch refused below, so a reconnection resumes after it.
        follow.lastSequence = meta->Sequence.Stream;
        pending = meta->NumPending;
        jsMsgMetaData_Destroy(meta);
    }
    std::optional<LineBatch> batch =
        DecodeBatch(std::string_view(natsMsg_GetData(msg), size_t(natsMsg_GetDataLength(msg))));
    // A refused batch still moves the replay on, because its sequence counts toward replayUntil.
    if (batch && (!BelongsToSubject(*batch, natsMsg_GetSubject(msg)) || !Watches(batch->machine)))
        batch.reset();
    if (follow.replayUntil != 0) {
        // Example: with replayUntil 100, batches up to 100 are kept, and the one at 100, or the
        // last one pending for this filter, ends the replay. A first batch past 100 ends it here
        // and then goes over live.
        if (follow.lastSequence <= follow.replayUntil) {
            if (batch) KeepForReplay(follow, std::move(*batch));
            if (pending == 0 || follow.lastSequence == follow.replayUntil) EndReplay(follow);
            return;
        }
        EndReplay(follow);
    }
    if (!batch) return;
    WatchEvent event;
    event.kind = WatchEvent::Kind::kBatch;
    const size_t bytes = BatchBytes(*batch);
    event.batch = std::move(*batch);
    HandOver(std::move(event), bytes);
}

// The replay reads up to the stream's last message as it is now; an empty stream has nothing to
// replay.
std::string FleetWatcher::StartReplay(Follow& follow) {
    jsStreamInfo* info = nullptr;
    jsErrCode code = jsErrCode(0);
    const natsStatus s =
        js_GetStreamInfo(&info, connection_.JetStream(), kLineStream, nullptr, &code);
    if (s != NATS_OK) return connection_.Failure(s);
    follow.replayUntil = info->State.LastSeq;
    jsStreamInfo_Destroy(info);
    follow.replayed.clear();
    return {};
}

// Losses reported in the past belong to lines that are not replayed.
void FleetWatcher::KeepForReplay(Follow& follow, LineBatch batch) const {
    if (batch.lost != 0) return;
    // One deque for each machine and module; pushing and then popping the front keeps at most
    // lastLines lines. E.g. with lastLines 2 and lines a, b, c, it keeps b and c.
    std::deque<FleetLine>& kept = follow.replayed[{batch.machine, batch.module}];
    for (FleetLine& line : batch.lines) {
        kept.push_back(std::move(line));
        if (kept.size() > *options_.watch.lastLines) kept.pop_front();
    }
}

void FleetWatcher::EndReplay(Follow& follow) {
    // Cleared first, so batches after this one go straight over live.
    follow.replayUntil = 0;
    for (auto& [key, lines] : follow.replayed) {
        WatchEvent event;
        event.kind = WatchEvent::Kind::kBatch;
        event.batch.machine = key.first;
        event.batch.module = key.second;
        event.batch.lines.assign(std::make_move_iterator(lines.begin()),
                                 std::make_move_iterator(lines.end()));
        const size_t bytes = BatchBytes(event.batch);
        // Each module's kept lines go over as one batch whose lost stays 0.
        HandOver(std::move(event), bytes);
    }
    follow.replayed.clear();
}

// A batch beyond the bound is dropped, its lines and the loss it reports counted lost.
void FleetWatcher::HandOver(WatchEvent event, size_t bytes) {
    bool wake = false;
    {
        std::lock_guard lock(mutex_);
        // Only events with bytes can be dropped; e.g. with 63 MiB waiting, a 2 MiB batch is
        // dropped. The drop adds the batch's loss count to lost_ when it has one, otherwise its
        // number of lines.
        if (bytes != 0 && handOverBytes_ + bytes > kHandOverBytes) {
            lost_ += event.batch.lost + (event.batch.lost != 0 ? 0 : event.batch.lines.size());
            wake = true;
        } else {
            // Writes only when the list turns from empty to non-empty; a drop writes too, so the
            // core sees the loss.
            wake = handOver_.empty();
            handOverBytes_ += bytes;
            handOver_.push_back(std::move(event));
        }
    }
    const uint64_t one = 1;
    if (wake && write(wake_, &one, sizeof one) < 0) return;
}

}  // namespace fleet
