/*
 * Tests Base::Qml::Screen, which reports the device pixel ratio of the screen holding a given
 * window and falls back to the application's ratio when it has no window. It signals when the
 * window changes, and when that window's screen or the screen's geometry changes.
 */
#include "base/screen.h"

#include <QtTest>

#include <QGuiApplication>
#include <QWindow>

using Base::Qml::Screen;

class TestScreen : public QObject
{
    Q_OBJECT

private slots:
    void withoutWindowTheApplicationsRatio();
    void followsTheWindowAndItsScreen();
};

void TestScreen::withoutWindowTheApplicationsRatio()
{
    Screen screen;
    QCOMPARE(screen.window(), nullptr);
    QCOMPARE(screen.devicePixelRatio(), qGuiApp->devicePixelRatio());
}

void TestScreen::followsTheWindowAndItsScreen()
{
    Screen screen;
    QSignalSpy windowChanged(&screen, &Screen::windowChanged);
    QSignalSpy ratioChanged(&screen, &Screen::devicePixelRatioChanged);
    auto window = std::make_unique<QWindow>();
    // A QWindow built without a screen takes the primary screen, so the later primary-screen
    // signal goes to the same screen the window had.
    QVERIFY(window->screen());

    screen.setWindow(window.get());
    QCOMPARE(screen.window(), window.get());
    QCOMPARE(windowChanged.count(), 1);
    QCOMPARE(ratioChanged.count(), 1);
    QCOMPARE(screen.devicePixelRatio(), window->screen()->devicePixelRatio());

    // Setting the same window again emits nothing.
    screen.setWindow(window.get());
    QCOMPARE(windowChanged.count(), 1);
    QCOMPARE(ratioChanged.count(), 1);

    emit window->screen()->geometryChanged(QRect(0, 0, 10, 10));
    QCOMPARE(ratioChanged.count(), 2);
    emit window->screenChanged(window->screen());
    QCOMPARE(ratioChanged.count(), 3);

    // A destroyed window reads as none at once, and its screen is let go.
    window.reset();
    QCOMPARE(screen.window(), nullptr);
    QCOMPARE(windowChanged.count(), 2);
    QCOMPARE(ratioChanged.count(), 4);
    emit qGuiApp->primaryScreen()->geometryChanged(QRect(0, 0, 20, 20));
    QCOMPARE(ratioChanged.count(), 4);
    QCOMPARE(screen.devicePixelRatio(), qGuiApp->devicePixelRatio());
}

QTEST_MAIN(TestScreen)
#include "tst_screen.moc"
