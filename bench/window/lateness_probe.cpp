#include "lateness_probe.h"

#include <algorithm>

namespace windowbench {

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

Durations LatenessProbe::Take() {
    timer_.stop();
    return Summarise(latenessMs_);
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
