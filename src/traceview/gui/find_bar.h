#pragma once
// The find bar below the trace list: what to find, the buttons for the previous and the next
// match, the toggles "Match case" and "Regular expression", and "n of m". It searches the rows the
// list's model shows, in every column, and selects and shows the match it goes to. The matching and
// the counting are FindResults'; the bar forwards the model's changes to it and shows what it
// answers. The count is brought up to date shortly after rows arrive, not for every
// publication, so that a flood costs it little.
//
// Enter goes to the next match, Shift+Enter to the previous one, Escape closes the bar; "/"
// typed in the list opens it.
#include <QTimer>
#include <QWidget>
#include <string_view>

#include "traceview/find_results.h"

class QLabel;
class QLineEdit;
class QToolButton;

namespace traceview {

class TraceListWidget;

class FindBar final : public QWidget {
    Q_OBJECT

  public:
    // How long the count waits after rows arrived before it is brought up to date.
    static constexpr int kCountDelay = 200;  // milliseconds

    explicit FindBar(TraceListWidget& list, QWidget* parent = nullptr);

    // Shows the bar with the focus in its text, all of it selected.
    void Open();
    // Hides the bar and gives the focus back to the list.
    void Close();
    // Opens the bar with text to be found literally and goes to its next match.
    void FindText(std::string_view text);
    // Go to the next or previous match and select it; with the bar hidden, it opens instead.
    void FindNext();
    void FindPrevious();

    QLineEdit& TextField() { return *text_; }
    QToolButton& MatchCaseBox() { return *matchCase_; }
    QToolButton& RegularExpressionBox() { return *regularExpression_; }
    // "n of m", "No matches", the error of a bad expression, or nothing; shown cut short with
    // the whole text as its tooltip where the bar is too narrow for it.
    QString Summary() const { return summaryText_; }

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void BuildControls();
    void ConnectControls();
    void FollowModel();
    void OnQueryChanged();
    void OnRowsInserted(int first, int last);
    void OnRowsRemoved(int first, int last);
    void ResetToModel();
    void ScheduleCount();
    void ShowSummary();
    void FitSummary();
    // The row a search starts beside: the list's selected current row, unless it is the
    // current match already.
    std::optional<size_t> SearchStart() const;
    void GoTo(std::optional<size_t> row);

    TraceListWidget& list_;
    FindResults results_;
    QLineEdit* text_ = nullptr;
    QToolButton* matchCase_ = nullptr;
    QToolButton* regularExpression_ = nullptr;
    QToolButton* previous_ = nullptr;
    QToolButton* next_ = nullptr;
    QLabel* summary_ = nullptr;
    QToolButton* close_ = nullptr;
    QString summaryText_;
    QTimer countTimer_;
    bool queryError_ = false;
};

}  // namespace traceview
