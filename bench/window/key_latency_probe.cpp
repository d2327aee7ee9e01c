#include "key_latency_probe.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <random>

namespace windowbench {
namespace {

constexpr int kLetters = 26;

void PostKey(QLineEdit& edit, const QInputDevice& keyboard, QEvent::Type type, int letterIndex) {
    const auto key = static_cast<Qt::Key>(Qt::Key_A + letterIndex);
    const QString text(QChar(u'a' + letterIndex));
    QCoreApplication::postEvent(
        &edit, new QKeyEvent(type, key, Qt::NoModifier, 0, 0, 0, text, false, 1, &keyboard));
}

}  // namespace

// The keyboard device is looked up here: where there is none yet (as on the offscreen
// platform), the lookup makes one, a child of the application, which only its thread may do.
KeyLatencyProbe::KeyLatencyProbe(QLineEdit& edit)
    : edit_(edit), keyboard_(*QInputDevice::primaryKeyboard()) {}

KeyLatencyProbe::~KeyLatencyProbe() {
    Take();
}

void KeyLatencyProbe::Start() {
    Take();
    latencyMs_.clear();
    postedAt_.clear();
    edit_.clear();
    edit_.setFocus(Qt::OtherFocusReason);
    textChanged_ = QObject::connect(&edit_, &QLineEdit::textChanged,
                                    [this](const QString& text) { TextChanged(text); });
    typist_ = std::jthread([this](std::stop_token stop) { Type(stop); });
}

// The keys still queued when the typist stops are handled and measured here, so that none is
// left to be taken for a key of the next Start.
Durations KeyLatencyProbe::Take() {
    typist_ = {};
    QCoreApplication::sendPostedEvents(&edit_);
    QObject::disconnect(textChanged_);
    return Summarise(latencyMs_);
}

// A fixed seed: every round types at the same irregular pace, which no periodic work of the
// window can fall into step with.
void KeyLatencyProbe::Type(std::stop_token stop) {
    std::minstd_rand random(1);
    std::uniform_int_distribution<int> intervalMs(kMinIntervalMs, kMaxIntervalMs);
    for (int letter = 0; !stop.stop_requested(); letter = (letter + 1) % kLetters) {
        std::this_thread::sleep_for(std::chrono::milliseconds(intervalMs(random)));
        {
            const std::lock_guard lock(mutex_);
            postedAt_.push_back(Clock::now());
        }
        PostKey(edit_, keyboard_, QEvent::KeyPress, letter);
        PostKey(edit_, keyboard_, QEvent::KeyRelease, letter);
    }
}

// Each letter makes the text one longer; emptying the box is the probe's own change.
void KeyLatencyProbe::TextChanged(const QString& text) {
    if (text.isEmpty()) return;
    const Clock::time_point handledAt = Clock::now();
    {
        const std::lock_guard lock(mutex_);
        if (postedAt_.empty()) return;
        latencyMs_.push_back(
            std::chrono::duration<double, std::milli>(handledAt - postedAt_.front()).count());
        postedAt_.pop_front();
    }
    if (text.size() >= kClearAtLength) edit_.clear();
}

}  // namespace windowbench
