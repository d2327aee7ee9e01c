#pragma once
// How soon a key typed into a line edit is handled: a typist thread posts a letter's press and
// release to the edit box every 20 to 50 ms, as the display server hands keys over whatever the
// UI thread is doing, and the edit box's textChanged marks when the letter went in. The box is
// cleared before it reaches its 50 characters, so every letter goes in.
#include <QInputDevice>
#include <QLineEdit>
#include <QMetaObject>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "durations.h"
#include "flood.h"

namespace windowbench {

class KeyLatencyProbe {
  public:
    static constexpr int kMinIntervalMs = 20;
    static constexpr int kMaxIntervalMs = 50;
    static constexpr int kClearAtLength = 45;

    // The edit box must outlive the probe; the probe gives it the keyboard focus on Start.
    explicit KeyLatencyProbe(QLineEdit& edit);
    ~KeyLatencyProbe();
    KeyLatencyProbe(const KeyLatencyProbe&) = delete;
    KeyLatencyProbe& operator=(const KeyLatencyProbe&) = delete;

    void Start();
    // From each key's posting to its letter in the box, for the keys handled since Start; the
    // typist stops.
    Durations Take();

  private:
    void Type(std::stop_token stop);
    void TextChanged(const QString& text);

    QLineEdit& edit_;
    const QInputDevice& keyboard_;
    QMetaObject::Connection textChanged_;
    std::jthread typist_;
    std::mutex mutex_;
    std::deque<Clock::time_point> postedAt_;  // keys posted and not yet handled, oldest first
    std::vector<double> latencyMs_;
};

}  // namespace windowbench
