#pragma once
// Reads the fleet back: the line batches of the stream, filtered by machine, module and time,
// and the module table of every machine.
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "fleet/fleet_connection.h"
#include "fleet/line_batch.h"
#include "fleet/module_record.h"

namespace fleet {

struct LineQuery {
    std::string machine;           // empty: every machine
    std::string module;            // empty: every module
    std::optional<int64_t> since;  // UTC nanoseconds, inclusive
    std::optional<int64_t> until;  // UTC nanoseconds, exclusive
    bool follow = false;           // go on with new lines until stop is set
};

struct ModuleSighting {
    FleetModule module;
    std::optional<int64_t> lastLine;  // UTC nanoseconds of its newest line in the stream
};

class FleetReader {
  public:
    explicit FleetReader(FleetConnection& connection) : connection_(connection) {}

    // Hands each batch whose subject matches the query to onBatch in stream order, with only
    // the lines inside the query's period. Empty on success, else why not.
    std::string ReadLines(const LineQuery& query,
                          const std::function<void(const LineBatch&)>& onBatch,
                          const std::atomic<bool>* stop = nullptr);

    // Every module of the module bucket, with the time of its last line.
    std::string Modules(std::vector<ModuleSighting>* modules);

  private:
    std::optional<int64_t> LastLineTime(const std::string& machine, const std::string& module);

    FleetConnection& connection_;
};

// Cuts the batch's lines to those inside [since, until).
void KeepPeriod(const LineQuery& query, LineBatch* batch);

}  // namespace fleet
