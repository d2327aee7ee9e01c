#pragma once
// The main frame's commands as Qt actions, with the menu texts, shortcuts, status texts,
// tooltips and toolbar icons the monitor shows, and the menu bar and toolbar built of them.
#include <QList>

class QAction;
class QMenuBar;
class QToolBar;
class QWidget;

namespace mainwindow {

struct FrameActions {
    // File
    QAction* open = nullptr;
    QAction* save = nullptr;
    QAction* saveAs = nullptr;
    QAction* logToFile = nullptr;
    QAction* print = nullptr;
    QAction* exit = nullptr;
    // Edit
    QAction* setFont = nullptr;
    QAction* setMaxLines = nullptr;
    QAction* clearDebug = nullptr;
    QAction* scrolling = nullptr;
    QAction* pause = nullptr;
    QAction* highlight = nullptr;
    QAction* highlightRules = nullptr;
    QAction* find = nullptr;
    QAction* findNext = nullptr;
    QAction* findPrevious = nullptr;
    // Ctrl+C and Ctrl+Insert, without a menu item.
    QAction* copy = nullptr;
    // View
    QAction* toolBar = nullptr;
    QAction* statusBar = nullptr;
    QAction* input = nullptr;
    QAction* modules = nullptr;
    QAction* filter = nullptr;
    // ?
    QAction* about = nullptr;
    // Keys without a menu item: New, and the keys that do nothing.
    QAction* newDocument = nullptr;
    QList<QAction*> keysWithoutCommand;
};

// Creates the actions as children of frame and adds them to it, so that their keys work
// wherever the focus is in the frame.
FrameActions CreateFrameActions(QWidget* frame);
void FillMenuBar(QMenuBar& menuBar, const FrameActions& actions);
void FillToolBar(QToolBar& toolBar, const FrameActions& actions);

}  // namespace mainwindow
