#pragma once
// The Modules panel: the registered drivers on the left, the selected driver's categories and
// actions on the right with their descriptions, each category with an icon that shows whether
// it is switched on. Double-clicking a category switches it on (level 10) or off (level 0) by
// running a driver command through the interpreter; the line is not echoed, not kept in a
// history and refreshes nothing else.
//
// Usage (on the user-interface thread; the interpreter belongs to the main frame and outlives
// the panel):
//
//     auto* panel = new commands::ModulesPanel(interpreter);  // lists the drivers at once
//     modulesBar->setWidget(panel);
//     // after a command line:   panel->RefreshCommandList();
//     // after the empty line:   panel->RefreshModuleList();
//     // focus from the list or the Input panel:  panel->DriverList().setFocus();
//
// The panel signals CommandListLeft whenever its command list loses the focus, so the frame
// can hand the focus on to the trace view. Tab moves from the
// driver list to the command list. Enter and Escape do nothing in the panel.
#include <QFrame>
#include <QIcon>
#include <array>
#include <optional>
#include <string>

#include "commands/command_interpreter.h"
#include "commands/command_list_refresh.h"

class QTreeWidget;
class QTreeWidgetItem;

namespace commands {

class ModulesPanel final : public QFrame {
    Q_OBJECT

  public:
    // Lists the registered drivers (which rebuilds the registry); no driver is selected and
    // the command list stays empty until the user selects one.
    explicit ModulesPanel(CommandInterpreter& interpreter, QWidget* parent = nullptr);
    // The command list losing the focus as it goes posts nothing.
    ~ModulesPanel() override;

    // Brings the command list in line with the registry's copy of the selected driver. Does
    // nothing while no driver is selected. Makes no request to the core.
    void RefreshCommandList();
    // Rebuilds the registry from the core and lists the drivers again. The driver selected
    // before stays selected, with its commands brought up to date, while it is registered;
    // otherwise nothing is selected and the command list is emptied.
    void RefreshModuleList();

    // The two lists, for the focus ring: the driver list comes first in the tab order.
    QTreeWidget& DriverList() { return *driverList_; }
    QTreeWidget& CommandList() { return *commandList_; }

    // The image of an icon of the command list: 16 x 16, as shipped in the resources.
    static QIcon IconImage(CommandIcon icon);

    // The size the panel asks for: 186 x 95 dialog units of its font.
    QSize sizeHint() const override;

  signals:
    // The focus left the command list: the frame hands it on along the ring.
    void CommandListLeft();

  protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void SetUpDriverList();
    void SetUpCommandList();
    void ListDrivers(uint32_t count);
    std::optional<std::string> SelectedDriver() const;
    void ShowRows(const std::vector<CommandRow>& rows);
    void ShowRowIcon(QTreeWidgetItem& item, CommandIcon icon);
    void EmptyCommandList();
    void OnDriverSelectionChanged();
    void OnCommandDoubleClicked(QTreeWidgetItem* item);

    CommandInterpreter& interpreter_;
    QTreeWidget* driverList_;
    QTreeWidget* commandList_;
    std::array<QIcon, 4> icons_;
    // What the two lists show, row for row; changes are worked out on this copy, and the
    // widgets only show them.
    ShownModules shown_;
};

}  // namespace commands
