#include "gui/widgetplacement.h"

#include <QLabel>
#include <QWidget>
#include <QtTest>

class TestWidgetPlacement : public QObject
{
    Q_OBJECT

private slots:
    void noWindowLeavesTheWidgetAlone();
    void centresOverTheActiveWindow_data();
    void centresOverTheActiveWindow();
};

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
    const QSize size = useSizeHint ? widget.sizeHint() : widget.frameSize();

    QVERIFY(Gui::centerWidgetOverActiveWindow(&widget, useSizeHint));

    const QRect frame = window.frameGeometry();
    const QPoint windowCentre((frame.left() + frame.right()) / 2,
                              (frame.top() + frame.bottom()) / 2);
    const QPoint widgetCentre(widget.x() + size.width() / 2, widget.y() + size.height() / 2);
    QCOMPARE(widgetCentre, windowCentre);
}

QTEST_MAIN(TestWidgetPlacement)
#include "tst_widgetplacement.moc"
