#pragma once
// InputPanel: where the user types command lines. A one-line command edit box (at most 50
// characters) with the history of the lines entered before in a list below it, newest first.
//
// Keys and mouse:
// - Enter in the edit box records the line in the history, clears the box and runs the line;
//   Enter in the list runs what the edit box holds (the selected entry) without recording it.
// - Selecting an entry (mouse or arrow keys) copies it into the edit box; a double click
//   runs it where it stands.
// - When the focus leaves the edit box, the box takes the selected entry, else the newest one;
//   with an empty history the panel signals FocusLeft instead, as it does when the focus
//   leaves the list for anything but the edit box.
// - Escape does nothing; the panel never closes itself.
// Moving between windows or opening a context menu is no leaving: the typed text stays.
//
// Usage (on the user-interface thread):
//
//     auto* panel = new mainwindow::InputPanel(
//         [&interpreter](std::string_view line) { commands::RunCommandLine(interpreter, line); });
//     bar->setWidget(panel);                  // default size: sizeHint()
//     ...
//     panel->FocusRememberedControl();        // the focus comes from the list
//     panel->CommandEdit(), panel->HistoryList()   // the controls, for the focus ring
//
// The panel takes the keyboard focus only when it is given; the runner must be callable.
#include <QWidget>
#include <functional>
#include <string>
#include <string_view>

#include "mainwindow/command_history.h"

class QItemSelection;
class QLineEdit;
class QTreeWidget;
class QTreeWidgetItem;

namespace mainwindow {

class InputPanel final : public QWidget {
    Q_OBJECT

  public:
    using LineRunner = std::function<void(std::string_view line)>;

    static constexpr int kMaxLineLength = 50;
    static constexpr int kColumnWidth = 200;  // the list's one column; longer lines are elided

    explicit InputPanel(LineRunner runLine, QWidget* parent = nullptr);

    // Gives the keyboard focus to the control of the panel that had it last, at first the
    // command edit box.
    void FocusRememberedControl();

    QLineEdit& CommandEdit() const { return *edit_; }
    QTreeWidget& HistoryList() const { return *list_; }
    const CommandHistory& History() const { return history_; }

    QSize sizeHint() const override;

  signals:
    // The focus left the panel: the frame hands it on to the Modules panel or the view.
    void FocusLeft();

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void SetUpList();
    void RunLine();
    void AddToHistory(const std::string& line);
    void RemoveEntry(int row);
    void RunFocusedSelectedEntry();
    void LeaveEditBox();
    void LeaveList();
    void CopySelectedEntry(const QItemSelection& selected);
    QTreeWidgetItem* FocusedSelectedEntry() const;

    LineRunner runLine_;
    CommandHistory history_;
    QLineEdit* edit_;
    QTreeWidget* list_;
    QWidget* rememberedControl_;
};

}  // namespace mainwindow
