#pragma once
// Gathers lines into one open batch per module and closes a batch when it holds enough bytes
// or when its first line has waited long enough, so lines travel in few large messages
// without lingering.
#include <chrono>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "fleet/line_batch.h"

namespace fleet {

class BatchBuilder {
  public:
    using Clock = std::chrono::steady_clock;

    BatchBuilder(std::string machine, size_t batchBytes, Clock::duration longestWait)
        : machine_(std::move(machine)), batchBytes_(batchBytes), longestWait_(longestWait) {}

    // Adds a line; a batch that this fills up goes to *closed.
    void Add(std::string_view module, FleetLine line, Clock::time_point now,
             std::vector<LineBatch>* closed);
    // Closes every batch whose first line came at or before now - longestWait.
    void CloseDue(Clock::time_point now, std::vector<LineBatch>* closed);
    void CloseAll(std::vector<LineBatch>* closed);
    // When the oldest open batch falls due; nothing open: far in the future.
    Clock::time_point NextDue() const;

  private:
    struct OpenBatch {
        LineBatch batch;
        size_t bytes = 0;
        Clock::time_point opened;
    };

    std::string machine_;
    size_t batchBytes_;
    Clock::duration longestWait_;
    std::map<std::string, OpenBatch, std::less<>> open_;
};

}  // namespace fleet
