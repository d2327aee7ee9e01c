#include "mainwindow/gui/frame_status_bar.h"

#include <QLabel>
#include <QMenu>

#include "platform/qt/lock_keys.h"

namespace mainwindow {

FrameStatusBar::FrameStatusBar(QWidget* parent)
    : QStatusBar(parent), idle_(new QLabel(QStringLiteral("Bereit"), this)) {
    setObjectName(QStringLiteral("StatusBar"));
    // A command's status text hides the idle text while it shows.
    addWidget(idle_, 1);
    pause_ = AddStatePane();
    shown_ = AddStatePane();
    caps_ = AddIndicator("UF");
    num_ = AddIndicator("NUM");
    scroll_ = AddIndicator("RF");
    UpdateIndicators();
    // The display server sends no notice of lock changes to a window without focus: ask it.
    if (platform::QueryLockKeys()) {
        connect(&lockPoll_, &QTimer::timeout, this, &FrameStatusBar::UpdateIndicators);
        lockPoll_.start(kLockPollInterval);
    }
}

QLabel* FrameStatusBar::AddIndicator(const char* text) {
    auto* indicator = new QLabel(QString::fromLatin1(text), this);
    indicator->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    indicator->setAlignment(Qt::AlignCenter);
    // As wide as the widest of the three, so that the panes line up.
    indicator->setMinimumWidth(indicator->fontMetrics().horizontalAdvance(QStringLiteral("NUM")) +
                               2 * indicator->fontMetrics().averageCharWidth());
    addPermanentWidget(indicator);
    return indicator;
}

QLabel* FrameStatusBar::AddStatePane() {
    auto* pane = new QLabel(this);
    pane->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    pane->hide();
    addPermanentWidget(pane);
    return pane;
}

void FrameStatusBar::ShowListState(bool paused, size_t newRows, bool filtering, size_t shown,
                                   size_t total) {
    pause_->setText(QStringLiteral("Paused: %1 new rows").arg(newRows));
    pause_->setVisible(paused);
    shown_->setText(QStringLiteral("%1 of %2 rows shown").arg(shown).arg(total));
    shown_->setVisible(filtering);
}

void FrameStatusBar::UpdateIndicators() {
    const platform::LockKeys keys = platform::QueryLockKeys().value_or(platform::LockKeys{});
    caps_->setEnabled(keys.capsLock);
    num_->setEnabled(keys.numLock);
    scroll_->setEnabled(keys.scrollLock);
}

void FrameStatusBar::WatchMenu(QMenu& menu) {
    connect(&menu, &QMenu::aboutToShow, this, [this] { MenuShown(true); });
    connect(&menu, &QMenu::aboutToHide, this, [this] { MenuShown(false); });
}

// Counted, since the next menu of the menu bar may show before the one before it hides.
void FrameStatusBar::MenuShown(bool shown) {
    openMenus_ += shown ? 1 : -1;
    idle_->setText(openMenus_ > 0 ? QString() : QStringLiteral("Bereit"));
}

QString FrameStatusBar::MessageText() const {
    const QString message = currentMessage();
    return message.isEmpty() ? idle_->text() : message;
}

}  // namespace mainwindow
