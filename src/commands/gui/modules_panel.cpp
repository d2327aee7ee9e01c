/*
 * Lays out two report-style tree lists, drivers on the left and commands on the right, and keeps
 * shown_, a plain copy of what they display row for row, so a widget row number is also an index
 * into the copy. Selecting a driver reads its categories and actions, then applies either a full
 * rebuild or icon changes and updates the copy. Double-clicking a category runs its switch line
 * through the interpreter. Signal blockers stop the selection handler while the driver list is
 * cleared or its row restored.
 */
#include "commands/gui/modules_panel.h"

#include <QEvent>
#include <QHeaderView>
#include <QSignalBlocker>
#include <QTreeWidget>

#include "commands/text_case.h"
#include "traceview/qt/display_qstring.h"

namespace commands {
namespace {

constexpr int kMargin = 10;
constexpr int kDriverListWidth = 75;
// The command list starts 5 pixels right of the driver list (10 + 75) and stops 5 pixels short of
// the right edge.
constexpr int kCommandListX = 90;

// Both lists look like report lists: header, no tree lines, one row per line, no editing.
void LookLikeAReportList(QTreeWidget& list) {
    list.setRootIsDecorated(false);
    list.setIndentation(0);
    list.setUniformRowHeights(true);
    list.setItemsExpandable(false);
    list.setEditTriggers(QAbstractItemView::NoEditTriggers);
    list.setSelectionMode(QAbstractItemView::SingleSelection);
    list.setSelectionBehavior(QAbstractItemView::SelectRows);
    list.header()->setStretchLastSection(false);
    list.header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

// The selection stays as visible without the focus as with it.
void ShowSelectionAlways(QTreeWidget& list) {
    QPalette palette = list.palette();
    for (QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText}) {
        palette.setColor(QPalette::Inactive, role, palette.color(QPalette::Active, role));
    }
    list.setPalette(palette);
}

}  // namespace

ModulesPanel::ModulesPanel(CommandInterpreter& interpreter, QWidget* parent)
    : QFrame(parent),
      interpreter_(interpreter),
      driverList_(new QTreeWidget(this)),
      commandList_(new QTreeWidget(this)) {
    // A thin border in the style's own outline colour, as the lists inside it have.
    setFrameStyle(QFrame::StyledPanel | QFrame::Plain);
    for (CommandIcon icon :
         {CommandIcon::kOn, CommandIcon::kOff, CommandIcon::kAction, CommandIcon::kSeparator}) {
        icons_[size_t(icon)] = IconImage(icon);
    }
    SetUpDriverList();
    SetUpCommandList();
    setTabOrder(driverList_, commandList_);
    ListDrivers(interpreter_.GetModuleCount());
}

ModulesPanel::~ModulesPanel() {
    // The QObject parent destroys the child lists after this body, so the filter is removed first
    // and eventFilter is not called on a panel already being torn down.
    commandList_->removeEventFilter(this);
}

QIcon ModulesPanel::IconImage(CommandIcon icon) {
    static const QString kFiles[] = {
        QStringLiteral(":/modules/icons/category_on.xpm"),
        QStringLiteral(":/modules/icons/category_off.xpm"),
        QStringLiteral(":/modules/icons/action.xpm"),
        QStringLiteral(":/modules/icons/action.xpm"),
    };
    const QPixmap image(kFiles[size_t(icon)]);
    QIcon result;
    // A selected row keeps the true colours: the icon says on or off.
    result.addPixmap(image, QIcon::Normal);
    // Giving the Selected mode the same pixmap stops the style from drawing a tinted version on
    // selected rows.
    result.addPixmap(image, QIcon::Selected);
    return result;
}

void ModulesPanel::SetUpDriverList() {
    LookLikeAReportList(*driverList_);
    ShowSelectionAlways(*driverList_);
    driverList_->setHeaderLabels({QStringLiteral("Modules")});
    driverList_->header()->setSectionsMovable(false);
    driverList_->setColumnWidth(0, 71);
    // Both signals go to the same handler because SelectedDriver needs the row to be current and
    // selected, and either can change last.
    connect(driverList_, &QTreeWidget::itemSelectionChanged, this,
            &ModulesPanel::OnDriverSelectionChanged);
    connect(driverList_, &QTreeWidget::currentItemChanged, this,
            &ModulesPanel::OnDriverSelectionChanged);
}

void ModulesPanel::SetUpCommandList() {
    LookLikeAReportList(*commandList_);
    commandList_->setAllColumnsShowFocus(true);
    commandList_->setIconSize(QSize(16, 16));
    commandList_->setHeaderLabels({QStringLiteral("Command"), QStringLiteral("Description")});
    commandList_->header()->setSectionsMovable(true);
    commandList_->setColumnWidth(0, 75);
    commandList_->setColumnWidth(1, 250);
    commandList_->installEventFilter(this);
    connect(commandList_, &QTreeWidget::itemDoubleClicked, this,
            &ModulesPanel::OnCommandDoubleClicked);
}

QSize ModulesPanel::sizeHint() const {
    const QFontMetrics metrics(font());
    // In dialog units, a horizontal unit is a quarter of the average character width and a
    // vertical unit an eighth of the line height; with a width of 8 and a height of 16 the hint is
    // 372 x 190.
    return {186 * metrics.averageCharWidth() / 4, 95 * metrics.height() / 8};
}

void ModulesPanel::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    const QRect client = contentsRect();
    const int height = client.height() - 2 * kMargin;
    driverList_->setGeometry(client.x() + kMargin, client.y() + kMargin, kDriverListWidth, height);
    commandList_->setGeometry(client.x() + kCommandListX, client.y() + kMargin,
                              client.width() - kCommandListX - 5, height);
}

bool ModulesPanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == commandList_ && event->type() == QEvent::FocusOut) {
        // Emitted on every focus loss, also when the focus moves back to the driver list.
        emit CommandListLeft();
    }
    return QFrame::eventFilter(watched, event);
}

void ModulesPanel::ListDrivers(uint32_t count) {
    // Blocked so that clearing the rows does not run the selection handler against a half-rebuilt
    // list.
    const QSignalBlocker blocker(driverList_);
    driverList_->clear();
    shown_.drivers.clear();
    driverlink::ClientDriverRecord record{};
    // Stops at the first index the interpreter cannot supply, so fewer rows than count may be
    // listed; shown_.drivers gets one name per row in the same order.
    for (uint32_t i = 0; i < count && interpreter_.GetClientDriver(record, i); ++i) {
        std::string name(FieldText(record.name));
        new QTreeWidgetItem(driverList_, {traceview::DisplayQString(name)});
        shown_.drivers.push_back(std::move(name));
    }
}

// The row that is both current and selected.
std::optional<std::string> ModulesPanel::SelectedDriver() const {
    QTreeWidgetItem* item = driverList_->currentItem();
    if (item == nullptr || !item->isSelected()) return std::nullopt;
    return shown_.drivers[size_t(driverList_->indexOfTopLevelItem(item))];
}

void ModulesPanel::RefreshCommandList() {
    const std::optional<std::string> driver = SelectedDriver();
    if (!driver) return;
    const CommandListChange change =
        DecideCommandListChange(shown_.commands, ReadDriverCommands(interpreter_, *driver));
    if (change.rebuild) {
        ShowRows(change.rows);
    } else {
        for (const IconChange& iconChange : change.iconChanges) {
            ShowRowIcon(*commandList_->topLevelItem(int(iconChange.row)), iconChange.icon);
        }
    }
    ApplyCommandListChange(shown_.commands, *driver, change);
}

void ModulesPanel::ShowRows(const std::vector<CommandRow>& rows) {
    commandList_->clear();
    for (const CommandRow& row : rows) {
        auto* item = new QTreeWidgetItem(
            commandList_,
            {traceview::DisplayQString(row.name), traceview::DisplayQString(row.description)});
        ShowRowIcon(*item, row.icon);
    }
}

void ModulesPanel::ShowRowIcon(QTreeWidgetItem& item, CommandIcon icon) {
    item.setIcon(0, icons_[size_t(icon)]);
}

void ModulesPanel::EmptyCommandList() {
    commandList_->clear();
    shown_.commands = {};
}

void ModulesPanel::RefreshModuleList() {
    // The name is taken before ListDrivers clears the list and then looked up by name, since the
    // same driver may sit in a different row after the refresh.
    const std::optional<std::string> selected = SelectedDriver();
    ListDrivers(interpreter_.GetModuleCount());
    const std::optional<size_t> row =
        selected ? FindDriver(shown_.drivers, *selected) : std::nullopt;
    if (!row) {
        EmptyCommandList();
        return;
    }
    {
        // Restoring the row with signals blocked keeps the handler from refreshing; the single
        // refresh below does it.
        const QSignalBlocker blocker(driverList_);
        driverList_->setCurrentItem(driverList_->topLevelItem(int(*row)));
    }
    RefreshCommandList();
}

void ModulesPanel::OnDriverSelectionChanged() {
    if (SelectedDriver()) RefreshCommandList();
}

// The rows belong to the driver last shown, so the line names that driver.
void ModulesPanel::OnCommandDoubleClicked(QTreeWidgetItem* item) {
    // Only the row that is both current and selected is acted on, the same rule the driver list
    // uses.
    if (item == nullptr || item != commandList_->currentItem() || !item->isSelected()) return;
    const size_t row = size_t(commandList_->indexOfTopLevelItem(item));
    const std::optional<CategorySwitch> change =
        SwitchOnDoubleClick(shown_.commands.driver, shown_.commands.rows[row]);
    if (!change) return;
    interpreter_.Execute(change->line);
    // The icon changes in the widget and in the copy together, so a later refresh compares against
    // what is shown.
    ShowRowIcon(*item, change->icon);
    shown_.commands.rows[row].icon = change->icon;
}

}  // namespace commands
