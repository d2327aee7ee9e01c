#include "lateness_probe.h"

#include <algorithm>

namespace windowbench {
namespace {

// The value below which the share q of the sorted samples lies (nearest rank).
double Percentile(const std::vector<double>& sorted, double q) {
    if (sorted.empty()) return 0;
    const size_t rank = static_cast<size_t>(q * static_cast<double>(sorted.size()));
    return sorted[std::min(rank, sorted.size() - 1)];
}

}  // namespace

LatenessProbe::LatenessProbe() {
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(kIntervalMs);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Fired(); });
}

void LatenessProbe::Start() {
    latenessMs_.clear();
    Arm();
}

Lateness LatenessProbe::Take() {
    timer_.stop();
    std::vector<double> sorted = latenessMs_;
    std::sort(sorted.begin(), sorted.end());
    return {Percentile(sorted, 0.50), Percentile(sorted, 0.99), sorted.empty() ? 0 : sorted.back(),
            sorted.size()};
}

// A repeating timer would fold the delay of one firing into the next; armed anew, every
// firing measures the loop on its own.
void LatenessProbe::Arm() {
    armedAt_.start();
    timer_.start();
}

void LatenessProbe::Fired() {
    const double elapsedMs = static_cast<double>(armedAt_.nsecsElapsed()) / 1e6;
    latenessMs_.push_back(std::max(0.0, elapsedMs - kIntervalMs));
    Arm();
}

}  // namespace windowbench
