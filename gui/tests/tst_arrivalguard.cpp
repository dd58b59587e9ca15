#include "gui/arrivalguard.h"

#include "gui/qmlsetup.h"
#include "realpointer.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QPushButton>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

#include <atomic>
#include <memory>

using PointerTesting::RealPointer;

namespace {

// A question that notes its answer, as the updater's offer does.
class Offer : public QDialog
{
public:
    Offer()
        : install(new QPushButton(QStringLiteral("Install"), this))
    {
        setGeometry(200, 200, 200, 100);
        install->setGeometry(50, 30, 100, 40);
        install->setDefault(true);
        connect(install, &QPushButton::clicked, this, [this] { log << QStringLiteral("install"); });
        install->setFocus();
    }

    QPushButton *const install;
    QStringList log;
};

} // namespace

class TestArrivalGuard : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void takesNothingForItsFirstMoment_data();
    void takesNothingForItsFirstMoment();
    void looksInactiveForItsFirstMoment();
    void momentCountsFromTheFrameThatShowsIt();

private:
    QQmlEngine mEngine;
    std::unique_ptr<QQuickWindow> mWindow;
    QQuickItem *mScene = nullptr;
};

void TestArrivalGuard::initTestCase()
{
    Gui::Qml::initQml();
    // A little over a second, at the desktop's 400 ms double-click interval.
    QCOMPARE(Gui::ArrivalGuard::moment(), 1200);
}

void TestArrivalGuard::init()
{
    QQmlComponent component(&mEngine, QUrl::fromLocalFile(QStringLiteral(
                                          SONVEX_SOURCE_DIR "/gui/tests/arrival/Scene.qml")));
    mScene = qobject_cast<QQuickItem *>(component.create());
    QVERIFY2(mScene, qPrintable(component.errorString()));
    mWindow = std::make_unique<QQuickWindow>();
    mScene->setParent(mWindow.get());
    mScene->setParentItem(mWindow->contentItem());
    mWindow->setGeometry(100, 100, 400, 300);
    mWindow->show();
    QVERIFY(QTest::qWaitForWindowExposed(mWindow.get()));
    mWindow->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(mWindow.get()));
}

void TestArrivalGuard::cleanup()
{
    mWindow.reset();
    mScene = nullptr;
}

void TestArrivalGuard::takesNothingForItsFirstMoment_data()
{
    QTest::addColumn<bool>("window"); // a window of widgets comes, not a card in the scene
    QTest::addColumn<QString>("input"); // "double click", "click" or "Return"
    QTest::addColumn<int>("at"); // ms after it is shown; -1: once its moment is over
    QTest::addColumn<bool>("beside"); // the pointer beside the card, on the row
    QTest::addColumn<int>("gap"); // ms from a double click's first release to its second press
    QTest::addColumn<QStringList>("log");

    for (bool window : {false, true}) {
        const char *what = window ? "a window" : "a card";
        for (const char *input : {"double click", "Return"}) {
            for (int at : {0, 100, 300, 700})
                QTest::addRow("%s, a %s at %d ms", what, input, at)
                    << window << input << at << false << 100 << QStringList();
        }
        // Its second press comes after the moment: Qt would make it a double click.
        QTest::addRow("%s, a slow double click begun at 700 ms", what)
            << window << "double click" << 700 << false << 350 << QStringList();
        const QStringList acted{window ? "install" : "card button"};
        QTest::addRow("%s, a click after its moment", what)
            << window << "click" << -1 << false << 100 << acted;
        QTest::addRow("%s, a Return after its moment", what)
            << window << "Return" << -1 << false << 100
            << QStringList{window ? "install" : "return"};
    }
    QTest::newRow("a card, a double click beside it at 100 ms")
        << false << "double click" << 100 << true << 100 << QStringList{"row", "row", "row double"};
}

// What came by itself under a resting pointer takes no click or key for its first moment, nor
// does what it covers; after it, it works as any.
void TestArrivalGuard::takesNothingForItsFirstMoment()
{
    QFETCH(bool, window);
    QFETCH(QString, input);
    QFETCH(int, at);
    QFETCH(bool, beside);
    QFETCH(int, gap);
    QFETCH(QStringList, log);

    std::unique_ptr<Offer> offer;
    QWindow *target = mWindow.get();
    QPointF point(200, 150); // the card's button
    if (beside)
        point = QPointF(50, 50);
    RealPointer pointer;
    pointer.moveTo(target, point);

    QElapsedTimer shown;
    if (window) {
        offer = std::make_unique<Offer>();
        Gui::ArrivalGuard::hold(offer.get());
        offer->show();
        QVERIFY(QTest::qWaitForWindowExposed(offer.get()));
        shown.start();
        offer->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(offer.get()));
        target = offer->windowHandle();
        point = offer->install->geometry().center();
        pointer.moveTo(target, point);
    } else {
        QMetaObject::invokeMethod(mScene, "arrive");
        shown.start();
    }
    const int moment = Gui::ArrivalGuard::moment();
    const int due = at >= 0 ? at : moment + 200;
    pointer.pause(int(std::max<qint64>(0, due - shown.elapsed())));
    // A row that should find it held is no test once a loaded machine has let the second go.
    if (at >= 0)
        QVERIFY2(shown.elapsed() < 900, qPrintable(QString::number(shown.elapsed())));

    if (input == QLatin1String("Return")) {
        QTest::keyClick(target, Qt::Key_Return);
    } else {
        pointer.click(target, point);
        if (input == QLatin1String("double click")) {
            pointer.pause(gap);
            pointer.click(target, point);
        }
    }
    // Time for anything a late event would start.
    pointer.pause(100);

    QCOMPARE(window ? offer->log : mScene->property("log").toStringList(), log);
}

// A card's first frame may take long to draw (its shadow, its glyphs, a busy machine): the user
// sees it only once that frame is on the screen, and its moment counts from there.
void TestArrivalGuard::momentCountsFromTheFrameThatShowsIt()
{
    constexpr int drawing = 600;
    // The first frame synchronised after the card came is the slow one.
    std::atomic<bool> came{false};
    std::atomic<bool> slow{false};
    connect(
        mWindow.get(), &QQuickWindow::afterSynchronizing, mWindow.get(),
        [&] {
            if (came.exchange(false))
                slow = true;
        },
        Qt::DirectConnection);
    connect(
        mWindow.get(), &QQuickWindow::beforeRendering, mWindow.get(),
        [&slow] {
            if (slow.exchange(false))
                QThread::msleep(drawing);
        },
        Qt::DirectConnection);
    const QPointF point(200, 150); // the card's button
    RealPointer pointer;
    pointer.moveTo(mWindow.get(), point);

    QElapsedTimer since;
    QMetaObject::invokeMethod(mScene, "arrive");
    came = true;
    since.start();
    // Within its moment as drawn, past it as counted from its coming.
    const int at = Gui::ArrivalGuard::moment() + 200;
    pointer.pause(int(std::max<qint64>(0, at - since.elapsed())));
    QVERIFY2(since.elapsed() < drawing + Gui::ArrivalGuard::moment() - 100,
             qPrintable(QString::number(since.elapsed())));
    pointer.click(mWindow.get(), point);
    pointer.pause(100);
    QCOMPARE(mScene->property("log").toStringList(), QStringList());

    // Not held for good: once its moment as drawn is over, it takes the click.
    pointer.pause(int(std::max<qint64>(
        0, drawing + Gui::ArrivalGuard::moment() + 300 - since.elapsed())));
    pointer.click(mWindow.get(), point);
    QTRY_COMPARE(mScene->property("log").toStringList(), QStringList{"card button"});
}

// Its buttons look inactive for the moment, and the keyboard is where it was after it.
void TestArrivalGuard::looksInactiveForItsFirstMoment()
{
    auto *button = mScene->findChild<QQuickItem *>(QStringLiteral("cardButton"));
    QVERIFY(button);
    QMetaObject::invokeMethod(mScene, "arrive");
    QElapsedTimer shown;
    shown.start();
    // A MouseArea's own `enabled`, not the item's.
    QVERIFY(!button->property("enabled").toBool());
    QTRY_VERIFY_WITH_TIMEOUT(button->property("enabled").toBool(), 5000);
    QVERIFY(shown.elapsed() >= Gui::ArrivalGuard::moment() - 50);

    Offer offer;
    Gui::ArrivalGuard::hold(&offer);
    offer.show();
    QVERIFY(QTest::qWaitForWindowExposed(&offer));
    shown.start();
    QVERIFY(!offer.install->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(offer.install->isEnabled(), 5000);
    QVERIFY(shown.elapsed() >= Gui::ArrivalGuard::moment() - 50);
    QTRY_COMPARE(offer.focusWidget(), offer.install);
}

QTEST_MAIN(TestArrivalGuard)
#include "tst_arrivalguard.moc"
