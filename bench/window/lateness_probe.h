#pragma once
// How responsive the UI thread is: a 10 ms precise timer on its loop, armed again each time it
// fires, and how late each firing came.
#include <QElapsedTimer>
#include <QTimer>
#include <vector>

#include "durations.h"

namespace windowbench {

class LatenessProbe {
  public:
    static constexpr int kIntervalMs = 10;

    LatenessProbe();
    void Start();
    // The lateness of the firings since Start; the probe stops.
    Durations Take();

  private:
    void Arm();
    void Fired();

    QTimer timer_;
    QElapsedTimer armedAt_;
    std::vector<double> latenessMs_;
};

}  // namespace windowbench
