// The sizing docking bar driven by the X server's own pointer (xdotool), on a real display:
// one drag of the sizing edge, one drag given up with Escape, and one float and dock round
// trip. Without a display (no
// DISPLAY, for instance outside xvfb-run) the test is skipped.
#include <QApplication>
#include <QProcess>
#include <QRubberBand>
#include <QToolButton>
#include <QtTest>

#include "sizing_bar_fixture.h"

namespace mainwindowtest {
namespace {

bool HaveDisplay() {
    return !qEnvironmentVariableIsEmpty("DISPLAY");
}

// Runs xdotool with the words given; false when it failed.
bool Pointer(const QStringList& words) {
    return QProcess::execute(QStringLiteral("xdotool"), words) == 0;
}

QStringList MoveTo(QPoint global) {
    return {QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y())};
}

// Runs the event loop until the X server's events arrived, or timeoutMs passed.
bool SettleUntil(const std::function<bool()>& condition, int timeoutMs = 5000) {
    return QTest::qWaitFor(condition, timeoutMs);
}

}  // namespace

class SizingControlBarXvfbTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() {
        if (!HaveDisplay()) QSKIP("no X display: run under xvfb-run");
        if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
            QSKIP("xdotool is not installed");
    }

    // A failed check may leave the button down; the next case starts with it up.
    void cleanup() {
        if (QTest::currentTestFailed()) Pointer({QStringLiteral("mouseup"), "1"});
    }

    void edgeDragByThePointer() {
        BarFrame bars;
        bars.frame.move(40, 40);
        QVERIFY(bars.Show());
        const int before = bars.Thickness();
        QWidget* edge = bars.bar->SizingEdge();
        const QPoint start = edge->mapToGlobal(bars.EdgeCentre());
        QStringList press = MoveTo(start) + QStringList{QStringLiteral("mousedown"), "1"};
        QVERIFY(Pointer(press + MoveTo(start + QPoint(20, 0)) + MoveTo(start + QPoint(45, 0))));
        QVERIFY(SettleUntil([&] { return bars.bar->DragLine()->isVisible(); }));
        QVERIFY(SettleUntil([&] {
            return QRectF(bars.bar->DragLine()->geometry()).center().x() ==
                   bars.frame.mapFromGlobal(start + QPoint(45, 0)).x();
        }));
        QCOMPARE(bars.Thickness(), before);
        QVERIFY(Pointer({QStringLiteral("mouseup"), "1"}));
        QVERIFY(SettleUntil([&] { return bars.Thickness() == before + 45; }));
        QVERIFY(!bars.bar->DragLine()->isVisible());
    }

    void escapeDuringThePointersDragKeepsTheThickness() {
        BarFrame bars;
        bars.frame.move(40, 40);
        QVERIFY(bars.Show());
        const int before = bars.Thickness();
        const QPoint start = bars.bar->SizingEdge()->mapToGlobal(bars.EdgeCentre());
        QVERIFY(Pointer(MoveTo(start) + QStringList{QStringLiteral("mousedown"), "1"} +
                        MoveTo(start + QPoint(60, 0))));
        QVERIFY(SettleUntil([&] { return bars.bar->DragLine()->isVisible(); }));
        QVERIFY(Pointer({QStringLiteral("key"), QStringLiteral("Escape")}));
        QVERIFY(SettleUntil([&] { return !bars.bar->DragLine()->isVisible(); }));
        QVERIFY(Pointer({QStringLiteral("mouseup"), "1"}));
        QTest::qWait(100);
        QCOMPARE(bars.Thickness(), before);
        QCOMPARE(bars.bar->Geometry().Thickness(), before);
    }

    void floatAndDockByThePointer() {
        BarFrame bars;
        bars.frame.move(40, 40);
        QVERIFY(bars.Show());
        const QPoint gripper = bars.bar->mapToGlobal(QPoint(30, 10));
        QVERIFY(Pointer(MoveTo(gripper) + QStringList{QStringLiteral("click"),
                                                      QStringLiteral("--repeat"), "2",
                                                      QStringLiteral("--delay"), "80", "1"}));
        QVERIFY(SettleUntil([&] { return bars.bar->isFloating(); }));
        QVERIFY(QTest::qWaitForWindowExposed(bars.bar));
        QCOMPARE(bars.bar->windowTitle(), QStringLiteral("Input"));
        // The floating window takes its size from the display server after it shows, which on a
        // busy machine can come after the exposure.
        SettleUntil([&] { return bars.bar->ClientArea().size() == QSize(100, 80); });
        QCOMPARE(bars.bar->ClientArea().size(), QSize(100, 80));

        QToolButton* floatButton = bars.bar->FloatButton();
        const QPoint button = floatButton->mapToGlobal(floatButton->rect().center());
        QVERIFY(Pointer(MoveTo(button) + QStringList{QStringLiteral("click"), "1"}));
        QVERIFY(SettleUntil([&] { return !bars.bar->isFloating(); }));
        QCOMPARE(bars.bar->Side(), mainwindow::DockSide::Left);
        QVERIFY(SettleUntil([&] { return bars.bar->width() == 109; }));
    }
};

}  // namespace mainwindowtest

int main(int argc, char** argv) {
    // Without a display the xcb platform cannot start; the test cases then skip.
    if (!mainwindowtest::HaveDisplay()) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    mainwindowtest::SizingControlBarXvfbTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "sizing_control_bar_xvfb_test.moc"
