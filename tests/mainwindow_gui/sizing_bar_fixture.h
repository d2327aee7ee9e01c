#pragma once
// A frame with one sizing docking bar around a plain 100 x 80 panel, for the bar's tests.
#include <QFrame>
#include <QMainWindow>
#include <QtTest>

#include "mainwindow/gui/sizing_control_bar.h"
#include "mainwindow/gui/sizing_edge_handle.h"

namespace mainwindowtest {

struct BarFrame {
    explicit BarFrame(Qt::DockWidgetArea area = Qt::LeftDockWidgetArea) {
        frame.setCentralWidget(new QWidget(&frame));
        frame.resize(600, 400);
        // Framed and filled, so that pictures show where the client area lies.
        auto* panel = new QFrame(&frame);
        panel->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
        panel->setBackgroundRole(QPalette::Base);
        panel->setAutoFillBackground(true);
        panel->resize(100, 80);
        bar = new mainwindow::SizingControlBar(&frame);
        bar->Create(frame, *panel, QStringLiteral("Input"), 130);
        frame.addDockWidget(area, bar);
    }

    // Shows the frame and waits until the bar has its place.
    bool Show() {
        frame.show();
        return QTest::qWaitForWindowExposed(&frame) && bar->isVisible();
    }

    int Thickness() const {
        return mainwindow::IsHorizontal(bar->Side()) ? bar->height() : bar->width();
    }

    // The centre of the sizing edge, in the edge handle's coordinates: for an even width the
    // right one of the two middle pixels, as the bar takes it.
    QPoint EdgeCentre() const {
        const QSize edge = bar->SizingEdge()->size();
        return {edge.width() / 2, edge.height() / 2};
    }

    // The bar's point in the coordinates of the gripper strip's widget.
    QPoint InTitle(QPoint inBar) const { return bar->titleBarWidget()->mapFrom(bar, inBar); }

    QMainWindow frame;
    mainwindow::SizingControlBar* bar;
};

}  // namespace mainwindowtest
