#pragma once
// The frame's status bar: the message pane ("Bereit" while no menu is open; while one is, the
// highlighted command's status text, or nothing for a command without one)
// and the indicators of Caps Lock ("UF"), Num Lock ("NUM") and Scroll Lock ("RF"), which
// look enabled while their lock is on and greyed otherwise.
#include <QStatusBar>
#include <QTimer>

class QLabel;
class QMenu;

namespace mainwindow {

class FrameStatusBar final : public QStatusBar {
    Q_OBJECT

  public:
    static constexpr int kLockPollInterval = 250;  // milliseconds

    explicit FrameStatusBar(QWidget* parent = nullptr);

    // The text the message pane shows now.
    QString MessageText() const;
    // While the menu is open the idle text gives way to the highlighted item's text.
    void WatchMenu(QMenu& menu);
    const QLabel& CapsIndicator() const { return *caps_; }
    const QLabel& NumIndicator() const { return *num_; }
    const QLabel& ScrollIndicator() const { return *scroll_; }

  private:
    QLabel* AddIndicator(const char* text);
    void MenuShown(bool shown);
    void UpdateIndicators();

    QLabel* idle_;
    int openMenus_ = 0;
    QLabel* caps_;
    QLabel* num_;
    QLabel* scroll_;
    QTimer lockPoll_;
};

}  // namespace mainwindow
