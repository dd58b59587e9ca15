/*
 * Tests the placement helpers with real top-level widgets. It covers centring a widget over the
 * active window, by its frame or by its size hint, and moving a widget that hangs off every screen
 * to the centre of the primary screen.
 */
#include "gui/widgetplacement.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QWidget>
#include <QtTest>

class TestWidgetPlacement : public QObject
{
    Q_OBJECT

private slots:
    void noWindowLeavesTheWidgetAlone();
    void centresOverTheActiveWindow_data();
    void centresOverTheActiveWindow();
    void keepOnScreen_data();
    void keepOnScreen();
};

// Runs before any window is shown, so no reference window exists, and the helper returns false
// without moving the widget.
void TestWidgetPlacement::noWindowLeavesTheWidgetAlone()
{
    QLabel widget("never shown");
    widget.move(17, 23);

    QVERIFY(!Gui::centerWidgetOverActiveWindow(&widget, true));
    QCOMPARE(widget.pos(), QPoint(17, 23));
}

void TestWidgetPlacement::centresOverTheActiveWindow_data()
{
    QTest::addColumn<bool>("useSizeHint");

    QTest::newRow("frame size") << false;
    QTest::newRow("size hint") << true;
}

void TestWidgetPlacement::centresOverTheActiveWindow()
{
    QFETCH(bool, useSizeHint);

    QWidget window;
    window.setGeometry(100, 200, 600, 400);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QLabel widget("a message of some length");
    widget.resize(200, 100);
    // The size the helper centres by. With the size hint, it can differ from the 200 x 100 resize.
    const QSize size = useSizeHint ? widget.sizeHint() : widget.frameSize();

    QVERIFY(Gui::centerWidgetOverActiveWindow(&widget, useSizeHint));

    const QRect frame = window.frameGeometry();
    // Uses the helper's own midpoint formula. An undecorated 600 x 400 window at (100, 200) has
    // its centre at ((100 + 699) / 2, (200 + 599) / 2) = (399, 399).
    const QPoint windowCentre((frame.left() + frame.right()) / 2,
                              (frame.top() + frame.bottom()) / 2);
    const QPoint widgetCentre(widget.x() + size.width() / 2, widget.y() + size.height() / 2);
    QCOMPARE(widgetCentre, windowCentre);
}

void TestWidgetPlacement::keepOnScreen_data()
{
    QTest::addColumn<QPoint>("start");
    QTest::addColumn<bool>("alwaysCenter");
    QTest::addColumn<bool>("moved");

    QTest::newRow("inside stays") << QPoint(10, 10) << false << false;
    QTest::newRow("hanging off is centred") << QPoint(-150, 20) << false << true;
    QTest::newRow("always centre") << QPoint(10, 10) << true << true;
}

void TestWidgetPlacement::keepOnScreen()
{
    QFETCH(QPoint, start);
    QFETCH(bool, alwaysCenter);
    QFETCH(bool, moved);
    QWidget widget;
    widget.setGeometry(QRect(start, QSize(200, 100)));
    widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&widget));
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QRect frame = widget.frameGeometry();

    Gui::keepWidgetOnScreen(&widget, alwaysCenter);

    // For a 1920 x 1080 primary screen and a 200 x 100 frame: ((1919 - 199) / 2, (1079 - 99) / 2)
    // = (860, 490).
    const QPoint centred(((screen.right() - screen.left()) - (frame.right() - frame.left())) / 2,
                         ((screen.bottom() - screen.top()) - (frame.bottom() - frame.top())) / 2);
    QCOMPARE(widget.pos(), moved ? centred : frame.topLeft());
}

QTEST_MAIN(TestWidgetPlacement)
#include "tst_widgetplacement.moc"
