/*
 * Creates the frame's commands as QActions owned by the frame widget and added to it, then places
 * them in the menu bar and toolbar. CreateFrameActions must run first: FillMenuBar and FillToolBar
 * only arrange the pointers it fills in. Copy, New and the keys without a command get no menu item
 * or button and work through their shortcuts alone. No triggered signal is connected here.
 */
#include "mainwindow/gui/frame_actions.h"

#include <QAction>
#include <QEvent>
#include <QIcon>
#include <QMenuBar>
#include <QToolBar>
#include <QWidget>

namespace mainwindow {
namespace {

// A command's status text (the status bar while its menu item is highlighted or its button
// hovered) and its tooltip.
struct CommandTexts {
    const char* status;
    const char* tip;
};

// Parented to frame, which deletes the action with itself; adding it to frame as well lets its
// shortcut work while the frame's window is active. The default empty key sets no shortcut.
QAction* NewAction(QWidget* frame, const char* text, QKeySequence key = {}) {
    auto* action = new QAction(QString::fromUtf8(text), frame);
    action->setShortcut(key);
    frame->addAction(action);
    return action;
}

void SetTexts(QAction* action, CommandTexts texts) {
    action->setStatusTip(QString::fromUtf8(texts.status));
    action->setToolTip(QString::fromUtf8(texts.tip));
}

// The icon of the desktop's theme, else the monitor's own.
void SetIcon(QAction* action, const char* themeName) {
    const QString name = QString::fromLatin1(themeName);
    // Example: "document-open" falls back to the resource ":/frame/icons/document-open.svg" when
    // the theme has no such icon.
    action->setIcon(
        QIcon::fromTheme(name, QIcon(QStringLiteral(":/frame/icons/%1.svg").arg(name))));
}

// Keeps a button's tooltip from showing: Qt would show the menu text of a command that has
// no tooltip of its own.
class NoToolTip final : public QObject {
  public:
    using QObject::QObject;

  protected:
    // Returning true for ToolTip events swallows them; every other event passes on to the button.
    bool eventFilter(QObject*, QEvent* event) override { return event->type() == QEvent::ToolTip; }
};

// Returns the same action, so creating it and making it checkable fit in one expression.
QAction* Checkable(QAction* action) {
    action->setCheckable(true);
    return action;
}

void CreateFileActions(QWidget* frame, FrameActions& a) {
    a.open = NewAction(frame, "&Open...\tStrg+O", Qt::CTRL | Qt::Key_O);
    SetTexts(a.open, {"Öffnet ein bestehendes Dokument.", "Öffnen"});
    SetIcon(a.open, "document-open");
    a.save = NewAction(frame, "&Save\tStrg+S", Qt::CTRL | Qt::Key_S);
    SetTexts(a.save, {"Speichert das aktive Dokument.", "Speichern"});
    SetIcon(a.save, "document-save");
    a.saveAs = NewAction(frame, "Save &As...");
    SetTexts(a.saveAs, {"Speichert das aktive Dokument unter neuem Namen.", "Speichern unter"});
    // Log to file gets no status text, tooltip or icon.
    a.logToFile = Checkable(NewAction(frame, "Log to file..."));
    a.print = NewAction(frame, "&Print...\tStrg+P", Qt::CTRL | Qt::Key_P);
    SetTexts(a.print, {"Druckt das aktive Dokument.", "Drucken"});
    SetIcon(a.print, "document-print");
    a.exit = NewAction(frame, "E&xit");
    SetTexts(a.exit,
             {"Verläßt die Anwendung; fragt, ob Dokumente gespeichert werden sollen.", "Beenden"});
}

void CreateEditActions(QWidget* frame, FrameActions& a) {
    a.setFont = NewAction(frame, "Set &Font...\tCtrl+F", Qt::CTRL | Qt::Key_F);
    a.setMaxLines = NewAction(frame, "Set Max. &Lines\tCtrl+L", Qt::CTRL | Qt::Key_L);
    a.clearDebug = NewAction(frame, "&Clear Debug");
    SetIcon(a.clearDebug, "edit-clear");
    a.scrolling = Checkable(NewAction(frame, "Scrolling"));
    SetIcon(a.scrolling, "go-bottom");
    // In the menu a check mark tells the state better than a pressed icon.
    a.scrolling->setIconVisibleInMenu(false);
    a.pause = Checkable(NewAction(frame, "Pause"));
    SetIcon(a.pause, "media-playback-pause");
    a.pause->setIconVisibleInMenu(false);
    a.highlight = NewAction(frame, "Highlight...");
    a.highlightRules = NewAction(frame, "Highlight Rules...");
    // Ctrl+F is Set Font: finding takes keys no other command has.
    a.find = NewAction(frame, "Find...\tCtrl+Shift+F", Qt::CTRL | Qt::SHIFT | Qt::Key_F);
    a.findNext = NewAction(frame, "Find Next\tF3", Qt::Key_F3);
    a.findPrevious = NewAction(frame, "Find Previous\tShift+F3", Qt::SHIFT | Qt::Key_F3);
    a.copy = NewAction(frame, "Copy");
    // Two shortcuts on one action; the first in the list is the primary one.
    a.copy->setShortcuts({Qt::CTRL | Qt::Key_C, Qt::CTRL | Qt::Key_Insert});
}

void CreateViewActions(QWidget* frame, FrameActions& a) {
    a.toolBar = Checkable(NewAction(frame, "&Symbolleiste"));
    SetTexts(a.toolBar,
             {"Blendet die Symbolleiste ein oder aus.", "Symbolleiste ein-/ausschalten"});
    a.statusBar = Checkable(NewAction(frame, "S&tatusleiste"));
    SetTexts(a.statusBar,
             {"Blendet die Statusleiste ein oder aus.", "Statusleiste ein-/ausschalten"});
    // Input, Modules and Filter are checkable toggles without status text or tooltip.
    a.input = Checkable(NewAction(frame, "Input"));
    a.modules = Checkable(NewAction(frame, "Modules"));
    a.filter = Checkable(NewAction(frame, "Filter"));
}

// Keys that reach no command: taken here so that no widget acts on them either.
void CreateKeysWithoutCommand(QWidget* frame, FrameActions& a) {
    const QKeySequence keys[] = {
        Qt::CTRL | Qt::Key_X,     Qt::SHIFT | Qt::Key_Delete,   // cut
        Qt::CTRL | Qt::Key_V,     Qt::SHIFT | Qt::Key_Insert,   // paste
        Qt::CTRL | Qt::Key_Z,     Qt::ALT | Qt::Key_Backspace,  // undo
        QKeySequence(Qt::Key_F6), Qt::SHIFT | Qt::Key_F6,       // next and previous pane
    };
    // One action with empty text per sequence, eight in all, each added to frame like the named
    // commands.
    for (const QKeySequence& key : keys) a.keysWithoutCommand.append(NewAction(frame, "", key));
}

}  // namespace

FrameActions CreateFrameActions(QWidget* frame) {
    FrameActions actions;
    CreateFileActions(frame, actions);
    CreateEditActions(frame, actions);
    CreateViewActions(frame, actions);
    actions.about = NewAction(frame, "&About Korvix...");
    SetTexts(actions.about,
             {"Zeigt Programm-Informationen, Versionsnummer und Copyright an.", "Info"});
    SetIcon(actions.about, "help-about");
    // New has a shortcut only: neither FillMenuBar nor FillToolBar places it.
    actions.newDocument = NewAction(frame, "New", Qt::CTRL | Qt::Key_N);
    CreateKeysWithoutCommand(frame, actions);
    return actions;
}

void FillMenuBar(QMenuBar& menuBar, const FrameActions& a) {
    QMenu* file = menuBar.addMenu(QStringLiteral("&File"));
    // Menus list the actions in the order added; separators set apart opening and saving, logging,
    // printing and Exit.
    file->addActions({a.open, a.save, a.saveAs});
    file->addSeparator();
    file->addAction(a.logToFile);
    file->addSeparator();
    file->addAction(a.print);
    file->addSeparator();
    file->addAction(a.exit);

    QMenu* edit = menuBar.addMenu(QStringLiteral("&Edit"));
    edit->addActions({a.setFont, a.setMaxLines});
    edit->addSeparator();
    edit->addAction(a.clearDebug);
    edit->addSeparator();
    edit->addActions({a.scrolling, a.pause, a.highlight, a.highlightRules});
    edit->addSeparator();
    edit->addActions({a.find, a.findNext, a.findPrevious});

    QMenu* view = menuBar.addMenu(QStringLiteral("&View"));
    view->addActions({a.toolBar, a.statusBar, a.input, a.modules, a.filter});

    // The help menu is titled "&?" and holds only About.
    menuBar.addMenu(QStringLiteral("&?"))->addAction(a.about);
}

void FillToolBar(QToolBar& toolBar, const FrameActions& a) {
    toolBar.addActions({a.open, a.save});
    toolBar.addSeparator();
    toolBar.addAction(a.print);
    toolBar.addSeparator();
    // The three monitor commands sit together on the toolbar, each with the icon set in
    // CreateEditActions.
    toolBar.addActions({a.scrolling, a.pause, a.clearDebug});
    toolBar.addSeparator();
    toolBar.addAction(a.about);
    // The monitor's own commands have no tooltip.
    auto* noToolTip = new NoToolTip(&toolBar);
    // widgetForAction finds a button only once its action is on the toolbar, so the filter is
    // installed after the addActions calls; the filter is parented to the toolbar and is deleted
    // with it.
    for (QAction* own : {a.scrolling, a.pause, a.clearDebug})
        toolBar.widgetForAction(own)->installEventFilter(noToolTip);
}

}  // namespace mainwindow
