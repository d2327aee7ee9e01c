#pragma once
// The filter bar (View, Filter): which modules' rows the trace list shows, a text the rows
// must contain and one they must not, either as plain text or as a regular expression. It
// shows and edits a RowFilterSettings and hands the filter made of it to the list; the rows
// themselves stay in the view. Closing the bar shows all rows again; opening it applies what
// it holds. A regular expression that cannot be compiled is named in the bar, and the list
// keeps the filter it had.
#include <QToolBar>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "traceview/row_filter.h"
#include "traceview/row_narrowing.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QTimer;
class QToolButton;

namespace traceview {

class TraceListWidget;

class FilterBar final : public QToolBar, public RowNarrowing {
    Q_OBJECT

  public:
    // Typing is applied once it pauses this long, so that a long list is filtered once per word.
    static constexpr int kTypingPause = 150;  // milliseconds

    using ModuleNames = std::function<std::vector<std::string>()>;
    // moduleNames gives the registry's module names whenever the module menu opens.
    FilterBar(TraceListWidget& list, ModuleNames moduleNames, QWidget* parent = nullptr);

    void ShowOnlyModule(std::string_view module) override;
    void HideModule(std::string_view module) override;

    const RowFilterSettings& Settings() const { return settings_; }
    // The settings as the fields show them, applied at once.
    void Apply();
    // What the bar says is wrong with its texts, empty when nothing is.
    QString ErrorText() const;

    QLineEdit& IncludeEdit() { return *include_; }
    QLineEdit& ExcludeEdit() { return *exclude_; }
    QCheckBox& RegularExpressionBox() { return *regularExpression_; }
    QCheckBox& MatchCaseBox() { return *matchCase_; }
    // Fills the module menu as opening it does and returns it.
    QMenu& ModuleMenu();

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    void AddTextFields();
    void AddCloseButton();
    void FillModuleMenu();
    void ReadTextFields();
    // Applies the settings when the bar is open, with all rows shown when it is closed.
    void HandToList(bool open);
    void SetError(const QString& error);

    TraceListWidget& list_;
    ModuleNames moduleNames_;
    RowFilterSettings settings_;
    std::optional<RowFilterSettings> handed_;  // what the list filters by now
    QToolButton* modules_;
    QMenu* moduleMenu_;
    QLineEdit* include_ = nullptr;
    QLineEdit* exclude_ = nullptr;
    QCheckBox* regularExpression_ = nullptr;
    QCheckBox* matchCase_ = nullptr;
    QLabel* error_ = nullptr;
    QTimer* typingPause_;
};

}  // namespace traceview
