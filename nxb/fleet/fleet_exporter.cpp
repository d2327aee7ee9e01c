#include "fleet/fleet_exporter.h"

#include <time.h>

#include <algorithm>

#include "fleet/fleet_subjects.h"
#include "fleet/time_text.h"

namespace fleet {

namespace {

using Clock = BatchBuilder::Clock;

std::string ServerList(const std::vector<std::string>& servers) {
    std::string list;
    for (const std::string& url : servers) list += (list.empty() ? "" : ",") + RedactUrl(url);
    return list;
}

}  // namespace

int64_t UtcNanosecondsNow() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

FleetExporter::FleetExporter(FleetOptions options, ExporterTuning tuning, std::FILE* messages)
    : options_(std::move(options)),
      tuning_(tuning),
      messages_(messages),
      connection_(options_),
      builder_(options_.name, tuning.batchBytes, tuning.batchWait),
      spool_(tuning.spoolBytes),
      retry_(tuning.firstRetry),
      handOver_(tuning.handOverBytes) {}

FleetExporter::~FleetExporter() {
    Stop();
}

void FleetExporter::Start() {
    if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
}

void FleetExporter::Stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    if (thread_.joinable()) thread_.join();
}

void FleetExporter::Offer(std::string_view module, std::string_view text, int64_t utcNanoseconds) {
    std::string line(text);
    line += '\0';
    HandOver(module, line, 0, utcNanoseconds, 1);
}

void FleetExporter::OfferLines(std::string_view module, std::string_view lines, size_t lineCount,
                               size_t prefixBytes, int64_t utcNanoseconds) {
    HandOver(module, lines, prefixBytes, utcNanoseconds, lineCount);
}

void FleetExporter::CountLost(uint64_t lines) {
    std::lock_guard lock(mutex_);
    droppedAtHandOver_ += lines;
}

// The caller never waits for the exporter's thread: lines that do not fit are counted lost, and
// those that fit cost it one copy into a block of the hand-over, which allocates nothing once
// the exporter gives blocks back. It is woken only when it waits for lines with no batch open,
// or once a batch's worth waits: otherwise it takes the runs when its open batch is due anyway,
// and waking it for each run would cost the core's thread a system call each time.
bool FleetExporter::HandOver(std::string_view module, std::string_view lines, size_t prefixBytes,
                             int64_t utcNanoseconds, uint64_t lineCount) {
    bool wake = false;
    {
        std::lock_guard lock(mutex_);
        counts_.offered += lineCount;
        const size_t waiting = handOver_.Bytes();
        const bool wasEmpty = handOver_.Empty();
        if (!handOver_.Add(module, lines, prefixBytes, utcNanoseconds)) {
            droppedAtHandOver_ += lineCount;
            counts_.lost += lineCount;
            return false;
        }
        const bool batchWaits =
            waiting < tuning_.batchBytes && waiting + lines.size() >= tuning_.batchBytes;
        wake = (wasEmpty && waitingForLines_) || batchWaits;
    }
    if (wake) wake_.notify_one();
    return true;
}

// The blocks go back to the hand-over as soon as they are read, so that the core fills them
// again while they are still in the processors' caches.
void FleetExporter::AddRuns(std::vector<LineRuns>* blocks, Clock::time_point now,
                            std::vector<LineBatch>* closed) {
    for (const LineRuns& block : *blocks)
        block.ForEachLine([&](std::string_view module, std::string_view text, int64_t utc) {
            builder_.Add(module, {utc, std::string(text)}, now, closed);
        });
    std::lock_guard lock(mutex_);
    handOver_.GiveBack(blocks);
}

void FleetExporter::UpdateModule(const std::string& name, std::optional<FleetModule> module) {
    {
        std::lock_guard lock(mutex_);
        moduleHandOver_[name] = std::move(module);
    }
    wake_.notify_one();
}

ExporterCounts FleetExporter::Counts() const {
    std::lock_guard lock(mutex_);
    return counts_;
}

void FleetExporter::Run() {
    std::vector<LineRuns> blocks;
    std::map<std::string, std::optional<FleetModule>> modules;
    Clock::time_point drainUntil = Clock::time_point::max();
    while (true) {
        const bool sendable = !spool_.Empty() && Clock::now() >= nextAttempt_;
        Clock::time_point until = sendable ? Clock::now() : builder_.NextDue();
        if (!spool_.Empty() || !unsentModules_.empty()) until = std::min(until, nextAttempt_);
        const bool stopping = TakeHandOver(&blocks, &modules, until);
        const Clock::time_point now = Clock::now();
        std::vector<LineBatch> closed;
        AddRuns(&blocks, now, &closed);
        for (auto& [name, module] : modules) unsentModules_[name] = std::move(module);
        modules.clear();
        if (stopping) {
            builder_.CloseAll(&closed);
            drainUntil = std::min(drainUntil, now + tuning_.drainOnStop);
        } else {
            builder_.CloseDue(now, &closed);
        }
        Spool(std::move(closed));
        if (Reach()) {
            SpoolLossLine();
            SendModules();
            SendSpool();
        }
        if (stopping && ((spool_.Empty() && unsentModules_.empty()) || Clock::now() >= drainUntil))
            break;
    }
    connection_.Close();
}

// Whether the exporter stops, seen together with the hand-over it takes: a line offered before
// Stop() is then surely in this or an earlier take.
bool FleetExporter::TakeHandOver(std::vector<LineRuns>* blocks,
                                 std::map<std::string, std::optional<FleetModule>>* modules,
                                 Clock::time_point until) {
    std::unique_lock lock(mutex_);
    waitingForLines_ = until == Clock::time_point::max();
    wake_.wait_until(lock, until, [this] {
        return stopping_ || !moduleHandOver_.empty() || handOver_.Bytes() >= tuning_.batchBytes ||
               (waitingForLines_ && !handOver_.Empty());
    });
    waitingForLines_ = false;
    handOver_.TakeAll(blocks);
    modules->swap(moduleHandOver_);
    return stopping_;
}

void FleetExporter::Spool(std::vector<LineBatch> batches) {
    const uint64_t droppedBefore = spool_.DroppedLines();
    for (LineBatch& batch : batches) {
        batch.sequence = nextSequence_++;
        SpooledBatch spooled;
        spooled.sequence = batch.sequence;
        spooled.subject = LineSubject(options_.name, batch.module);
        // A loss report's one line tells of lines; it is none of the traced ones itself.
        spooled.lines = batch.lost != 0 ? 0 : batch.lines.size();
        spooled.lostCount = batch.lost;
        spooled.bytes = EncodeBatch(batch);
        spool_.Push(std::move(spooled));
    }
    const uint64_t dropped = spool_.DroppedLines() - droppedBefore;
    if (dropped == 0) return;
    std::lock_guard lock(mutex_);
    counts_.lost += dropped;
}

// Lines dropped anywhere on the way become one line of the core's own module, which carries
// the exact count for readers that add up.
void FleetExporter::SpoolLossLine() {
    uint64_t lost = 0;
    {
        std::lock_guard lock(mutex_);
        lost = droppedAtHandOver_;
        droppedAtHandOver_ = 0;
    }
    lost += spool_.TakeLost();
    if (lost == 0) return;
    LineBatch batch;
    batch.machine = options_.name;
    batch.module = kLossModule;
    batch.lost = lost;
    const int64_t now = UtcNanosecondsNow();
    batch.lines.push_back({now, FormatUtc(now) + " " + std::to_string(lost) + " trace lines lost"});
    std::vector<LineBatch> batches;
    batches.push_back(std::move(batch));
    Spool(std::move(batches));
}

bool FleetExporter::Reach() {
    if (Clock::now() < nextAttempt_) return false;
    if (connection_.IsOpen()) return true;
    const std::string problem = connection_.Open(tuning_.connectTimeout);
    if (!problem.empty()) {
        Unreachable(problem);
        return false;
    }
    return true;
}

void FleetExporter::SendSpool() {
    if (spool_.Empty()) return;
    const size_t count = std::min(tuning_.publishWindow, spool_.Batches().size());
    const size_t acknowledged = connection_.Publish(spool_.Batches(), count, tuning_.ackWait);
    uint64_t lines = 0;
    for (size_t i = 0; i < acknowledged; ++i) lines += spool_.Batches()[i].lines;
    spool_.PopFront(acknowledged);
    {
        std::lock_guard lock(mutex_);
        counts_.delivered += lines;
    }
    if (acknowledged < count)
        Unreachable("JetStream acknowledged " + std::to_string(acknowledged) + " of " +
                    std::to_string(count) + " batches in time");
    else
        Reached();
}

void FleetExporter::SendModules() {
    for (auto it = unsentModules_.begin(); it != unsentModules_.end();) {
        const std::string key = ModuleKey(options_.name, it->first);
        const std::string problem = it->second
                                        ? connection_.PutModule(key, EncodeModule(*it->second))
                                        : connection_.DeleteModule(key);
        if (!problem.empty()) {
            Unreachable(problem);
            return;
        }
        it = unsentModules_.erase(it);
    }
}

void FleetExporter::Unreachable(const std::string& why) {
    nextAttempt_ = Clock::now() + retry_;
    retry_ = std::min(retry_ * 2, tuning_.longestRetry);
    if (saidUnreachable_) return;
    saidUnreachable_ = true;
    std::fprintf(messages_,
                 "fleet: cannot reach %s as %s: %s; lines wait in the spool and go once it "
                 "answers\n",
                 ServerList(options_.servers).c_str(), options_.name.c_str(),
                 RedactServers(why, options_.servers).c_str());
    std::fflush(messages_);
}

void FleetExporter::Reached() {
    retry_ = tuning_.firstRetry;
    if (!saidUnreachable_) return;
    saidUnreachable_ = false;
    std::fprintf(messages_, "fleet: reached %s again\n", ServerList(options_.servers).c_str());
    std::fflush(messages_);
}

}  // namespace fleet
