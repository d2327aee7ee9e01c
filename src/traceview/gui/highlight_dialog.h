#pragma once
// Dialog 143, "Highlight": a check box that switches the rule on, the column it looks at
// ("Module" or "Text") and the pattern; the column and the pattern can be changed only while
// the box is ticked. The small framed swatch shows the colour a marked row gets.
#include <QDialog>

#include "traceview/highlight_rule.h"

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace traceview {

class HighlightDialog final : public QDialog {
    Q_OBJECT

  public:
    // Shows rule as it stands.
    explicit HighlightDialog(const HighlightRule& rule, QWidget* parent = nullptr);

    // The rule as the controls show it.
    HighlightRule Rule() const;

    QCheckBox& EnabledBox() { return *enabled_; }
    QComboBox& ColumnBox() { return *column_; }
    QLineEdit& PatternField() { return *pattern_; }

  private:
    void UpdateEnabling();

    QCheckBox* enabled_;
    QComboBox* column_;
    QLineEdit* pattern_;
};

}  // namespace traceview
