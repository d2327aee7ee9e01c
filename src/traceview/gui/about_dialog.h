#pragma once
// Dialog 100, "Information": the program's icon, version and copyright, and the machine's
// operating system, BIOS, memory and processors; it grows by one line per processor. It has
// no buttons: the close box, Escape or Enter closes it.
#include <QDialog>

#include "traceview/system_info.h"

class QKeyEvent;
class QLabel;

namespace traceview {

class AboutDialog final : public QDialog {
    Q_OBJECT

  public:
    explicit AboutDialog(const SystemInfoSource& source, QWidget* parent = nullptr);

    // The shown texts, by the name of their field: "version", "copyright", "os", "bios",
    // "memory", "processorsLabel", "processors".
    QString FieldText(const QString& name) const;

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    QLabel* AddField(const QString& name, const std::string& text);
};

}  // namespace traceview
