#pragma once
// The frame's status bar: the message pane ("Bereit" while no menu is open; while one is, the
// highlighted command's status text, or nothing for a command without one)
// and the indicators of Caps Lock ("UF"), Num Lock ("NUM") and Scroll Lock ("RF"), which
// look enabled while their lock is on and greyed otherwise. Before them, while the list is
// paused or filtered, how many rows came since the pause and how many rows the filter shows.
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

    // "Paused: N new rows" while paused, "S of T rows shown" while filtering; a pane whose
    // state is off is hidden.
    void ShowListState(bool paused, size_t newRows, bool filtering, size_t shown, size_t total);
    const QLabel& PausePane() const { return *pause_; }
    const QLabel& ShownPane() const { return *shown_; }

  private:
    QLabel* AddIndicator(const char* text);
    QLabel* AddStatePane();
    void MenuShown(bool shown);
    void UpdateIndicators();

    QLabel* idle_;
    QLabel* pause_;
    QLabel* shown_;
    int openMenus_ = 0;
    QLabel* caps_;
    QLabel* num_;
    QLabel* scroll_;
    QTimer lockPoll_;
};

}  // namespace mainwindow
