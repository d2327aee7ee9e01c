#pragma once
// The frame's status bar: the message pane ("Bereit" while no command's status text shows)
// and the indicators of Caps Lock ("UF"), Num Lock ("NUM") and Scroll Lock ("RF"), which
// look enabled while their lock is on and greyed otherwise.
#include <QStatusBar>
#include <QTimer>

class QLabel;

namespace mainwindow {

class FrameStatusBar final : public QStatusBar {
    Q_OBJECT

  public:
    static constexpr int kLockPollInterval = 250;  // milliseconds

    explicit FrameStatusBar(QWidget* parent = nullptr);

    // The text the message pane shows now.
    QString MessageText() const;
    const QLabel& CapsIndicator() const { return *caps_; }
    const QLabel& NumIndicator() const { return *num_; }
    const QLabel& ScrollIndicator() const { return *scroll_; }

  private:
    QLabel* AddIndicator(const char* text);
    void UpdateIndicators();

    QLabel* idle_;
    QLabel* caps_;
    QLabel* num_;
    QLabel* scroll_;
    QTimer lockPoll_;
};

}  // namespace mainwindow
