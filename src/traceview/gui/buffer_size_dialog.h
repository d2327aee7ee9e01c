#pragma once
// Dialog 141, "Buffersize": the row cap as up to five digits, shown fully selected.
#include <QDialog>

class QLineEdit;

namespace traceview {

class BufferSizeDialog final : public QDialog {
    Q_OBJECT

  public:
    static constexpr int kMaxDigits = 5;

    BufferSizeDialog(int maxLines, QWidget* parent = nullptr);

    // The cap the field's text gives; an empty field gives 0.
    int MaxLines() const;
    QLineEdit& Field() { return *field_; }

  private:
    QLineEdit* field_;
};

}  // namespace traceview
