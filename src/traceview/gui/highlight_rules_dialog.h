#pragma once
// "Highlight Rules": the rules beyond the Highlight dialog's, one line each in its colour,
// ticked while on, with Add, Edit and Remove. Add and Edit open HighlightRuleEditor. OK hands
// the rules back; Cancel leaves them as they were.
#include <QDialog>
#include <vector>

#include "traceview/highlight_rules.h"

class QComboBox;
class QCheckBox;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;

namespace traceview {

// One rule: on or off, the column, the pattern and a colour of the palette.
class HighlightRuleEditor final : public QDialog {
    Q_OBJECT

  public:
    explicit HighlightRuleEditor(const ColouredRule& rule, QWidget* parent = nullptr);
    ColouredRule Rule() const;

    QComboBox& ColumnBox() { return *column_; }
    QLineEdit& PatternField() { return *pattern_; }
    QComboBox& ColourBox() { return *colour_; }

  private:
    QCheckBox* enabled_;
    QComboBox* column_;
    QLineEdit* pattern_;
    QComboBox* colour_;
};

class HighlightRulesDialog final : public QDialog {
    Q_OBJECT

  public:
    explicit HighlightRulesDialog(const HighlightRules& rules, QWidget* parent = nullptr);

    // The rules as the list shows them, in its order.
    std::vector<ColouredRule> Rules() const;

    QListWidget& RuleList() { return *list_; }
    void AddRule();
    void EditSelectedRule();
    void RemoveSelectedRule();

  private:
    void ShowRule(QListWidgetItem& item, const ColouredRule& rule);
    void UpdateButtons();

    std::vector<ColouredRule> rules_;  // in the list's order; the tick marks are the list's
    QListWidget* list_;
    QPushButton* add_;
    QPushButton* edit_;
    QPushButton* remove_;
};

}  // namespace traceview
