// The sizing docking bar in a frame: its sizes from the panel, the panel in the client area on
// every side, the hide and float buttons, the gripper's double-click, dragging the sizing edge,
// losing the mouse during the drag, the floating minimum, and pictures of the bar.
#include <QMenu>
#include <QRubberBand>
#include <QToolButton>
#include <QtTest>

#include "list_test_support.h"
#include "sizing_bar_fixture.h"

// Registered so that dock areas and sides can be used as QTest data columns.
Q_DECLARE_METATYPE(Qt::DockWidgetArea)
Q_DECLARE_METATYPE(mainwindow::DockSide)

namespace mainwindowtest {
namespace {

using mainwindow::DockSide;

// Saves only when a screenshot folder is set; with no folder this does nothing. A failed save
// fails the test and names the path.
void SaveImage(const QImage& image, const QString& name) {
    const QString folder = traceview::testing::ScreenshotFolder();
    if (folder.isEmpty()) return;
    const QString path = folder + "/" + name + ".png";
    QVERIFY2(image.save(path), qPrintable(path));
}

// Takes the picture through the widget's own grab rather than reading the screen.
void SavePicture(QWidget& window, const QString& name) {
    SaveImage(window.grab().toImage(), name);
}

// Moves the mouse with the left button held, as a drag does.
void DragTo(QWidget* widget, QPoint point) {
    // mouseMove only sends the move event. processEvents then lets the bar update its drag line
    // before the test inspects it.
    QTest::mouseMove(widget, point);
    QCoreApplication::processEvents();
}

// The display server reports the pointer over the window with no button held: the release
// went to another client.
void MoveWithoutButton(QWidget& window, QPoint point) {
    // The event goes to the window handle, not the widget, so it arrives the way a platform
    // pointer report would. With NoButton in both button fields, it tells the bar that the release
    // was missed.
    QMouseEvent move(QEvent::MouseMove, point, window.mapToGlobal(point), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(window.windowHandle(), &move);
}

// A QRect's centre rounds down, while a QRectF's does not. For a 4-pixel line starting at x 10,
// QRect gives 11 but QRectF gives 12.0, which is the column the mouse sits on.
QPointF CentreOf(const QRect& rect) {
    return QRectF(rect).center();
}

}  // namespace

class SizingControlBarTest : public QObject {
    Q_OBJECT

  private slots:
    // Create stores the panel's 100 x 80 as the floating size and adds 9 to the thickness for
    // docking: 80+9=89 high when horizontal, 100+9=109 wide when vertical. The 9 is the 3- and
    // 6-pixel insets across the bar. The object name is "Bar" followed by the id 130. Docked on
    // the left, the shown width equals the vertical size's 109.
    void createTakesThePanelsSize() {
        BarFrame bars;
        const mainwindow::SizingBarGeometry& geometry = bars.bar->Geometry();
        QCOMPARE(geometry.FloatingSize(), (mainwindow::BarSize{100, 80}));
        QCOMPARE(geometry.HorizontalSize(), (mainwindow::BarSize{100, 89}));
        QCOMPARE(geometry.VerticalSize(), (mainwindow::BarSize{109, 80}));
        QCOMPARE(bars.bar->objectName(), QStringLiteral("Bar130"));
        QCOMPARE(bars.bar->windowTitle(), QStringLiteral("Input"));
        QVERIFY(bars.Show());
        QCOMPARE(bars.bar->Side(), DockSide::Left);
        QCOMPARE(bars.bar->width(), 109);
    }

    // The insets are the panel's margins inside the bar. The outer side gets 3, the side with the
    // sizing edge gets 6, and the gripper strip gets 20, at the top for left and right bars and at
    // the left for top and bottom bars.
    void panelFillsTheClientArea_data() {
        QTest::addColumn<Qt::DockWidgetArea>("area");
        QTest::addColumn<DockSide>("side");
        QTest::addColumn<QMargins>("insets");
        QTest::addColumn<Qt::CursorShape>("cursor");
        QTest::addColumn<QPoint>("edgePoint");   // a point of the bar that the edge takes
        QTest::addColumn<QPoint>("stripPoint");  // one that the gripper strip keeps
        QTest::newRow("left") << Qt::LeftDockWidgetArea << DockSide::Left << QMargins(3, 20, 6, 3)
                              << Qt::SizeHorCursor << QPoint(-3, 10) << QPoint(5, 5);
        QTest::newRow("right") << Qt::RightDockWidgetArea << DockSide::Right
                               << QMargins(6, 20, 3, 3) << Qt::SizeHorCursor << QPoint(2, 30)
                               << QPoint(2, 5);
        QTest::newRow("top") << Qt::TopDockWidgetArea << DockSide::Top << QMargins(20, 3, 3, 6)
                             << Qt::SizeVerCursor << QPoint(30, -3) << QPoint(10, -3);
        QTest::newRow("bottom") << Qt::BottomDockWidgetArea << DockSide::Bottom
                                << QMargins(20, 6, 3, 3) << Qt::SizeVerCursor << QPoint(30, 2)
                                << QPoint(10, 45);
    }

    // Points with a negative coordinate count from the bar's right or bottom edge.
    void panelFillsTheClientArea() {
        QFETCH(Qt::DockWidgetArea, area);
        QFETCH(DockSide, side);
        QFETCH(QMargins, insets);
        BarFrame bars(area);
        QVERIFY(bars.Show());
        QCOMPARE(bars.bar->Side(), side);
        // The panel's rectangle in bar coordinates must equal the bar minus the row's insets and
        // must match what ClientArea reports.
        const QRect panel(bars.bar->Panel()->mapTo(bars.bar, QPoint(0, 0)),
                          bars.bar->Panel()->size());
        QCOMPARE(panel, bars.bar->rect().marginsRemoved(insets));
        QCOMPARE(bars.bar->ClientArea(), panel);

        QFETCH(Qt::CursorShape, cursor);
        QCOMPARE(bars.bar->SizingEdge()->cursor().shape(), cursor);
        // A negative coordinate counts from the far side. On a 109-wide left bar, (-3, 10) becomes
        // (106, 10), which lies inside the 6-pixel edge.
        const auto fromCorner = [&](QPoint p) {
            return QPoint(p.x() < 0 ? bars.bar->width() + p.x() : p.x(),
                          p.y() < 0 ? bars.bar->height() + p.y() : p.y());
        };
        QFETCH(QPoint, edgePoint);
        QFETCH(QPoint, stripPoint);
        QCOMPARE(bars.bar->childAt(fromCorner(edgePoint)), bars.bar->SizingEdge());
        QCOMPARE(bars.bar->childAt(fromCorner(stripPoint)), bars.bar->titleBarWidget());
    }

    // The hide button is 11 x 11. Clicking it hides the bar, unchecks the toggle action and emits
    // visibilityChanged(false). Triggering the action then shows the bar again, still docked on
    // the left.
    void hideButtonHidesTheBar() {
        BarFrame bars;
        QVERIFY(bars.Show());
        QSignalSpy visibility(bars.bar, &QDockWidget::visibilityChanged);
        QVERIFY(bars.bar->toggleViewAction()->isChecked());
        QCOMPARE(bars.bar->HideButton()->geometry().size(), QSize(11, 11));
        QTest::mouseClick(bars.bar->HideButton(), Qt::LeftButton);
        QVERIFY(bars.bar->isHidden());
        QVERIFY(!bars.bar->toggleViewAction()->isChecked());
        QVERIFY(!visibility.isEmpty());
        QCOMPARE(visibility.last().first().toBool(), false);
        bars.bar->toggleViewAction()->trigger();
        QVERIFY(bars.bar->isVisible());
        QCOMPARE(bars.bar->Side(), DockSide::Left);
    }

    void floatAndDockBack_data() {
        QTest::addColumn<bool>("byGripper");
        QTest::newRow("float button") << false;
        QTest::newRow("gripper double-click") << true;
    }

    // Either toggle makes the bar a window of its own, titled Input, with the edge hidden and the
    // panel back to 100 x 80. The second toggle docks it on the left again with the edge visible
    // and the width at 109. QTRY is used because the change shows only after events run.
    void floatAndDockBack() {
        QFETCH(bool, byGripper);
        BarFrame bars;
        QVERIFY(bars.Show());
        const auto toggle = [&] {
            // (30, 10) in bar coordinates lies on the gripper; InTitle maps it into the title
            // widget that receives the click.
            if (byGripper)
                QTest::mouseDClick(bars.bar->titleBarWidget(), Qt::LeftButton, {},
                                   bars.InTitle(QPoint(30, 10)));
            else
                QTest::mouseClick(bars.bar->FloatButton(), Qt::LeftButton);
        };
        toggle();
        QTRY_VERIFY(bars.bar->isFloating());
        QCOMPARE(bars.bar->Side(), DockSide::Floating);
        QVERIFY(bars.bar->isWindow());
        QCOMPARE(bars.bar->windowTitle(), QStringLiteral("Input"));
        QVERIFY(!bars.bar->SizingEdge()->isVisible());
        QCOMPARE(bars.bar->Panel()->size(), QSize(100, 80));
        QCOMPARE(bars.bar->ClientArea().size(), QSize(100, 80));

        toggle();
        QTRY_VERIFY(!bars.bar->isFloating());
        QCOMPARE(bars.bar->Side(), DockSide::Left);
        QVERIFY(bars.bar->SizingEdge()->isVisible());
        QCOMPARE(bars.bar->width(), 109);
    }

    void doubleClickBesideTheGripperKeepsTheBarDocked() {
        BarFrame bars;
        QVERIFY(bars.Show());
        // Between the gripper's end (width - 40) and the float button (width - 34).
        QTest::mouseDClick(bars.bar->titleBarWidget(), Qt::LeftButton, {},
                           bars.InTitle(QPoint(bars.bar->width() - 37, 10)));
        // The 50 ms wait gives a float triggered by the double-click time to act before the check.
        QTest::qWait(50);
        QVERIFY(!bars.bar->isFloating());
    }

    // Only the component across the edge counts. Left: 109+40=149, and the 25 along the edge is
    // ignored. Narrower: 109-30=79. Right bars widen as the mouse moves left: 109+40=149. Top:
    // 89+30=119. Bottom bars grow as the mouse moves up: 89+30=119. Large moves either way end at
    // 32.
    void edgeDragSetsTheThicknessOnRelease_data() {
        QTest::addColumn<Qt::DockWidgetArea>("area");
        QTest::addColumn<QPoint>("move");
        QTest::addColumn<int>("thickness");
        QTest::newRow("left wider") << Qt::LeftDockWidgetArea << QPoint(40, 25) << 149;
        QTest::newRow("left narrower") << Qt::LeftDockWidgetArea << QPoint(-30, 0) << 79;
        QTest::newRow("left far left") << Qt::LeftDockWidgetArea << QPoint(-5000, 0) << 32;
        QTest::newRow("right wider") << Qt::RightDockWidgetArea << QPoint(-40, 0) << 149;
        QTest::newRow("top taller") << Qt::TopDockWidgetArea << QPoint(0, 30) << 119;
        QTest::newRow("bottom taller") << Qt::BottomDockWidgetArea << QPoint(13, -30) << 119;
        QTest::newRow("bottom far down") << Qt::BottomDockWidgetArea << QPoint(0, 900) << 32;
    }

    void edgeDragSetsTheThicknessOnRelease() {
        QFETCH(Qt::DockWidgetArea, area);
        QFETCH(QPoint, move);
        QFETCH(int, thickness);
        BarFrame bars(area);
        QVERIFY(bars.Show());
        const int before = bars.Thickness();
        QWidget* edge = bars.bar->SizingEdge();
        const QPoint start = bars.EdgeCentre();

        // Pressing on the edge shows the drag line at once, before any move.
        QTest::mousePress(edge, Qt::LeftButton, {}, start);
        QVERIFY(bars.bar->DragLine()->isVisible());
        DragTo(edge, start + move / 2);
        DragTo(edge, start + move);
        // The line follows the mouse across the edge; the bar keeps its size until release.
        QVERIFY(bars.bar->DragLine()->isVisible());
        // The subtraction of the bar's offset in the frame means the line's geometry is taken
        // relative to the frame. The result can then be compared with the mouse in bar
        // coordinates.
        const QPointF lineCentre =
            CentreOf(bars.bar->DragLine()->geometry()) - bars.bar->mapTo(&bars.frame, QPoint());
        const bool across = mainwindow::IsHorizontal(bars.bar->Side());
        const QPoint mouse = edge->mapTo(bars.bar, start + move);
        // For the left row, the line's centre x must equal the mouse's bar x after the 40-pixel
        // move. The y component plays no part.
        QCOMPARE(across ? lineCentre.y() : lineCentre.x(), across ? mouse.y() : mouse.x());
        // A pixel inside the 6-pixel edge, along the whole bar (down: 4 pixels shorter).
        const QSize line = bars.bar->DragLine()->size();
        QCOMPARE(across ? line.height() : line.width(), 4);
        QCOMPARE(across ? line.width() : line.height(),
                 across ? bars.bar->width() - 2 : bars.bar->height() - 6);
        QCOMPARE(bars.Thickness(), before);
        SavePicture(bars.frame, QStringLiteral("sizing-bar-%1-mid-drag")
                                    .arg(QTest::currentDataTag())
                                    .replace(' ', '-'));

        // Only the release applies the size. QTRY waits while the dock layout resizes the bar.
        QTest::mouseRelease(edge, Qt::LeftButton, {}, start + move);
        QVERIFY(!bars.bar->DragLine()->isVisible());
        QTRY_COMPARE(bars.Thickness(), thickness);
        QCOMPARE(bars.bar->Geometry().Thickness(), thickness);
    }

    // Five ways for the drag to end without a release: Escape, another window becoming active, a
    // move with no button held, a popup opening, and the bar being hidden.
    void lostCaptureKeepsTheThickness_data() {
        QTest::addColumn<QString>("loss");
        QTest::newRow("escape") << QStringLiteral("escape");
        QTest::newRow("another window active") << QStringLiteral("deactivate");
        QTest::newRow("release not seen") << QStringLiteral("move without button");
        QTest::newRow("popup opens") << QStringLiteral("popup");
        QTest::newRow("bar hidden") << QStringLiteral("hide");
    }

    // Each loss must end the drag in both the handle and the geometry and hide the line. A release
    // that comes later must leave the thickness as it was.
    void lostCaptureKeepsTheThickness() {
        QFETCH(QString, loss);
        BarFrame bars;
        QVERIFY(bars.Show());
        // The frame is made active first so that Escape reaches it and activating the other window
        // is a real change of focus.
        QApplication::setActiveWindow(&bars.frame);
        QVERIFY(QTest::qWaitForWindowActive(&bars.frame));
        QWidget other;
        QMenu popup;
        popup.addAction(QStringLiteral("item"));
        const int before = bars.Thickness();
        auto* edge = qobject_cast<mainwindow::SizingEdgeHandle*>(bars.bar->SizingEdge());
        const QPoint start = bars.EdgeCentre();
        QTest::mousePress(edge, Qt::LeftButton, {}, start);
        DragTo(edge, start + QPoint(60, 0));
        QVERIFY(bars.bar->DragLine()->isVisible());

        if (loss == "escape") {
            QTest::keyClick(&bars.frame, Qt::Key_Escape);
        } else if (loss == "deactivate") {
            other.show();
            QApplication::setActiveWindow(&other);
            QVERIFY(QTest::qWaitForWindowActive(&other));
        } else if (loss == "move without button") {
            MoveWithoutButton(bars.frame, QPoint(300, 200));
        } else if (loss == "popup") {
            popup.popup(bars.frame.mapToGlobal(QPoint(200, 200)));
            QVERIFY(QTest::qWaitForWindowExposed(&popup));
            popup.hide();
        } else {
            bars.bar->hide();
        }
        QVERIFY(!edge->Dragging());
        QVERIFY(!bars.bar->DragLine()->isVisible());
        QVERIFY(!bars.bar->Geometry().Dragging());
        // The release that may still come applies nothing.
        QTest::mouseRelease(edge, Qt::LeftButton, {}, start + QPoint(60, 0));
        QTest::qWait(50);
        QCOMPARE(bars.bar->Geometry().Thickness(), before);
        // When the loss hid the bar, only the stored thickness is compared.
        if (bars.bar->isVisible()) QCOMPARE(bars.Thickness(), before);
    }

    // A state saved with the bar on top at 140 is restored into a frame that puts the bar on the
    // left. The bar must report Top, use the vertical title bar, show the top-side insets and be
    // 140 both on screen and in its geometry.
    void restoredLayoutPutsTheBarOnItsSide() {
        QByteArray saved;
        {
            BarFrame bars(Qt::TopDockWidgetArea);
            QVERIFY(bars.Show());
            bars.frame.resizeDocks({bars.bar}, {140}, Qt::Vertical);
            QTRY_COMPARE(bars.bar->height(), 140);
            saved = bars.frame.saveState();
        }
        BarFrame bars(Qt::LeftDockWidgetArea);
        QVERIFY(bars.frame.restoreState(saved));
        QVERIFY(bars.Show());
        QCOMPARE(bars.bar->Side(), DockSide::Top);
        QVERIFY(bars.bar->features() & QDockWidget::DockWidgetVerticalTitleBar);
        QTRY_COMPARE(bars.bar->height(), 140);
        QCOMPARE(bars.bar->Geometry().Thickness(), 140);
        const QRect panel(bars.bar->Panel()->mapTo(bars.bar, QPoint(0, 0)),
                          bars.bar->Panel()->size());
        QCOMPARE(panel, bars.bar->rect().marginsRemoved(QMargins(20, 3, 3, 6)));
    }

    // A floating bar resized to 5 x 5 must keep its client area, stored floating size and panel at
    // 32 x 32.
    void floatingNeverBelow32By32() {
        BarFrame bars;
        QVERIFY(bars.Show());
        bars.bar->setFloating(true);
        QVERIFY(bars.bar->isFloating());
        bars.bar->resize(5, 5);
        QTest::qWait(20);
        QVERIFY2(bars.bar->ClientArea().width() >= 32 && bars.bar->ClientArea().height() >= 32,
                 qPrintable(QStringLiteral("%1 x %2")
                                .arg(bars.bar->ClientArea().width())
                                .arg(bars.bar->ClientArea().height())));
        QCOMPARE(bars.bar->Geometry().FloatingSize(), (mainwindow::BarSize{32, 32}));
        QCOMPARE(bars.bar->Panel()->size(), QSize(32, 32));
    }

    // Without a screenshot folder the test is skipped. Otherwise it saves the bar docked left and
    // top, floating on its own, and floating over the frame at (250, 120).
    void pictures() {
        if (traceview::testing::ScreenshotFolder().isEmpty())
            QSKIP("KORVIX_SCREENSHOT_DIR is not set");
        for (auto [area, name] :
             {std::pair{Qt::LeftDockWidgetArea, "left"}, std::pair{Qt::TopDockWidgetArea, "top"}}) {
            BarFrame bars(area);
            QVERIFY(bars.Show());
            SavePicture(bars.frame, QStringLiteral("sizing-bar-docked-%1").arg(name));
        }
        BarFrame bars;
        QVERIFY(bars.Show());
        bars.bar->setFloating(true);
        QVERIFY(QTest::qWaitForWindowExposed(bars.bar));
        SavePicture(*bars.bar, QStringLiteral("sizing-bar-floating"));
        bars.bar->move(bars.frame.mapToGlobal(QPoint(250, 120)));
        SaveImage(traceview::testing::WithWindowOver(bars.frame, *bars.bar),
                  QStringLiteral("sizing-bar-floating-frame"));
    }
};

}  // namespace mainwindowtest

QTEST_MAIN(mainwindowtest::SizingControlBarTest)
#include "sizing_control_bar_test.moc"
