#include "commands/gui/modules_panel.h"

#include <QEvent>
#include <QHeaderView>
#include <QSignalBlocker>
#include <QTreeWidget>

#include "commands/command_output.h"
#include "commands/text_case.h"
#include "platform/messages.h"
#include "traceview/qt/display_qstring.h"

namespace commands {
namespace {

// Each row keeps the name's bytes as the core reported them (the text shown may differ) and
// its icon.
constexpr int kNameRole = Qt::UserRole;
constexpr int kIconRole = Qt::UserRole + 1;

constexpr int kMargin = 10;
constexpr int kDriverListWidth = 75;
constexpr int kCommandListX = 90;

std::string NameOf(const QTreeWidgetItem& item) {
    return item.data(0, kNameRole).toByteArray().toStdString();
}

QByteArray Bytes(const std::string& text) {
    return QByteArray(text.data(), qsizetype(text.size()));
}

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
    result.addPixmap(image, QIcon::Selected);
    return result;
}

void ModulesPanel::SetUpDriverList() {
    LookLikeAReportList(*driverList_);
    ShowSelectionAlways(*driverList_);
    driverList_->setHeaderLabels({QStringLiteral("Modules")});
    driverList_->header()->setSectionsMovable(false);
    driverList_->setColumnWidth(0, 71);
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
        PostToMainFrame(platform::WM_MOVEFOCUS, 3);
    }
    return QFrame::eventFilter(watched, event);
}

void ModulesPanel::ListDrivers(uint32_t count) {
    const QSignalBlocker blocker(driverList_);
    driverList_->clear();
    driverlink::ClientDriverRecord record{};
    for (uint32_t i = 0; i < count && interpreter_.GetClientDriver(record, i); ++i) {
        const std::string name(FieldText(record.name));
        auto* item = new QTreeWidgetItem(driverList_, {traceview::DisplayQString(name)});
        item->setData(0, kNameRole, Bytes(name));
    }
}

QTreeWidgetItem* ModulesPanel::FindDriverRow(std::string_view name) const {
    for (int i = 0; i < driverList_->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = driverList_->topLevelItem(i);
        if (EqualsIgnoringCase(NameOf(*item), name)) return item;
    }
    return nullptr;
}

// The row that is both current and selected.
std::optional<std::string> ModulesPanel::SelectedDriver() const {
    const QTreeWidgetItem* item = driverList_->currentItem();
    if (item == nullptr || !item->isSelected()) return std::nullopt;
    return NameOf(*item);
}

ShownCommandList ModulesPanel::Shown() const {
    ShownCommandList shown{.driver = shownDriver_, .rows = {}};
    for (int i = 0; i < commandList_->topLevelItemCount(); ++i) {
        const QTreeWidgetItem& item = *commandList_->topLevelItem(i);
        shown.rows.push_back({NameOf(item), {}, CommandIcon(item.data(0, kIconRole).toInt())});
    }
    return shown;
}

void ModulesPanel::RefreshCommandList() {
    const std::optional<std::string> driver = SelectedDriver();
    if (!driver) return;
    const CommandListChange change =
        DecideCommandListChange(Shown(), ReadDriverCommands(interpreter_, *driver));
    if (change.rebuild) {
        ShowRows(change.rows);
    } else {
        for (const IconChange& iconChange : change.iconChanges) {
            SetRowIcon(*commandList_->topLevelItem(int(iconChange.row)), iconChange.icon);
        }
    }
    shownDriver_ = *driver;
}

void ModulesPanel::ShowRows(const std::vector<CommandRow>& rows) {
    commandList_->clear();
    for (const CommandRow& row : rows) {
        auto* item = new QTreeWidgetItem(
            commandList_,
            {traceview::DisplayQString(row.name), traceview::DisplayQString(row.description)});
        item->setData(0, kNameRole, Bytes(row.name));
        SetRowIcon(*item, row.icon);
    }
}

void ModulesPanel::SetRowIcon(QTreeWidgetItem& item, CommandIcon icon) {
    item.setData(0, kIconRole, int(icon));
    item.setIcon(0, icons_[size_t(icon)]);
}

void ModulesPanel::EmptyCommandList() {
    commandList_->clear();
    shownDriver_.clear();
}

void ModulesPanel::RefreshModuleList() {
    const std::optional<std::string> selected = SelectedDriver();
    ListDrivers(interpreter_.GetModuleCount());
    QTreeWidgetItem* row = selected ? FindDriverRow(*selected) : nullptr;
    if (row == nullptr) {
        EmptyCommandList();
        return;
    }
    {
        const QSignalBlocker blocker(driverList_);
        driverList_->setCurrentItem(row);
    }
    RefreshCommandList();
}

void ModulesPanel::OnDriverSelectionChanged() {
    if (SelectedDriver()) RefreshCommandList();
}

// The rows belong to the driver last shown, so the line names that driver.
void ModulesPanel::OnCommandDoubleClicked(QTreeWidgetItem* item) {
    if (item == nullptr || item != commandList_->currentItem() || !item->isSelected()) return;
    const CommandRow row{NameOf(*item), {}, CommandIcon(item->data(0, kIconRole).toInt())};
    const std::optional<CategorySwitch> change = SwitchOnDoubleClick(shownDriver_, row);
    if (!change) return;
    interpreter_.Execute(change->line);
    SetRowIcon(*item, change->icon);
}

}  // namespace commands
