#pragma once
// Sends every line handed to it, and the module table, to the fleet. The caller never waits:
// lines go through a bounded hand-over to the exporter's own thread, which batches them,
// keeps what JetStream has not acknowledged in a bounded spool, and sends it again after a
// failure. Lines it has to drop are counted, and the count travels to the fleet as a loss
// line of the core's own module.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "fleet/batch_builder.h"
#include "fleet/batch_spool.h"
#include "fleet/fleet_connection.h"
#include "fleet/fleet_options.h"
#include "fleet/line_hand_over.h"
#include "fleet/module_record.h"

namespace fleet {

struct ExporterTuning {
    size_t batchBytes = 64 * 1024;
    std::chrono::milliseconds batchWait{20};
    size_t handOverBytes = 32u << 20;  // bytes of lines waiting for the exporter's thread
    size_t spoolBytes = 64u << 20;     // unacknowledged batches kept at most
    size_t publishWindow = 64;         // batches in flight at once
    std::chrono::milliseconds ackWait{2000};
    std::chrono::milliseconds connectTimeout{2000};
    std::chrono::milliseconds firstRetry{250};
    std::chrono::milliseconds longestRetry{5000};
    std::chrono::milliseconds drainOnStop{3000};
};

struct ExporterCounts {
    uint64_t offered = 0;    // lines handed over
    uint64_t delivered = 0;  // lines JetStream acknowledged
    uint64_t lost = 0;       // lines dropped (hand-over full or spool full)
};

// The wall clock as UTC nanoseconds since 1970.
int64_t UtcNanosecondsNow();

class FleetExporter {
  public:
    // Messages about the fleet (unreachable, reachable again) go to messages, one per change.
    FleetExporter(FleetOptions options, ExporterTuning tuning = {}, std::FILE* messages = stderr);
    ~FleetExporter();
    FleetExporter(const FleetExporter&) = delete;
    FleetExporter& operator=(const FleetExporter&) = delete;

    void Start();
    // Sends what is spooled for at most the tuning's drainOnStop, then ends the thread.
    void Stop();

    // Hands a line (without NUL) over without waiting; a full hand-over counts it as lost.
    void Offer(std::string_view module, std::string_view text, int64_t utcNanoseconds);
    // Hands over a run of lineCount of the module's lines, each ended by NUL and beginning with
    // prefixBytes that are no part of its text (the core's "<name> <time> "), all with one
    // arrival time.
    void OfferLines(std::string_view module, std::string_view lines, size_t lineCount,
                    size_t prefixBytes, int64_t utcNanoseconds);
    // Lines dropped before they reached the exporter; the next loss line reports them.
    void CountLost(uint64_t lines);
    // The module's entry as it is now, or its removal (nothing), for the module bucket.
    void UpdateModule(const std::string& name, std::optional<FleetModule> module);

    ExporterCounts Counts() const;
    const std::string& Name() const { return options_.name; }

  private:
    void Run();
    bool HandOver(std::string_view module, std::string_view lines, size_t prefixBytes,
                  int64_t utcNanoseconds, uint64_t lineCount);
    void AddRuns(std::vector<LineRuns>* blocks, BatchBuilder::Clock::time_point now,
                 std::vector<LineBatch>* closed);
    bool TakeHandOver(std::vector<LineRuns>* blocks,
                      std::map<std::string, std::optional<FleetModule>>* modules,
                      BatchBuilder::Clock::time_point until);
    void Spool(std::vector<LineBatch> batches);
    void SpoolLossLine();
    bool Reach();
    void SendSpool();
    void SendModules();
    void Unreachable(const std::string& why);
    void Reached();

    FleetOptions options_;
    ExporterTuning tuning_;
    std::FILE* messages_;
    FleetConnection connection_;
    BatchBuilder builder_;
    BatchSpool spool_;
    uint64_t nextSequence_ = 1;
    std::map<std::string, std::optional<FleetModule>> unsentModules_;
    bool saidUnreachable_ = false;
    std::chrono::milliseconds retry_;
    BatchBuilder::Clock::time_point nextAttempt_{};

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    LineHandOver handOver_;
    std::map<std::string, std::optional<FleetModule>> moduleHandOver_;
    ExporterCounts counts_;
    uint64_t droppedAtHandOver_ = 0;
    bool stopping_ = false;
    bool waitingForLines_ = false;  // the thread waits with no batch open
    std::thread thread_;
};

}  // namespace fleet
