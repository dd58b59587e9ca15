#include "gui/arrivalguard.h"

#include "gui/qmlsetup.h"
#include "realpointer.h"
#include "testlog.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QPushButton>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <memory>
#include <utility>

using PointerTesting::clockNow;
using PointerTesting::RealPointer;
using PointerTesting::typeKeyAt;

namespace {

// How long a test waits for what came to take input: far past a loaded machine's moment, which
// begins with a first frame or paint the guard waits 3 s for at most.
constexpr int takesInputWithin = 30000;

// A question that notes its answer, as the updater's offer does.
class Offer : public QDialog
{
public:
    explicit Offer(int firstPaintMs = 0)
        : install(new QPushButton(QStringLiteral("Install"), this))
        , later(new QPushButton(QStringLiteral("Later"), this))
        , mFirstPaintMs(firstPaintMs)
    {
        setGeometry(200, 200, 200, 100);
        install->setGeometry(20, 30, 80, 40);
        install->setDefault(true);
        connect(install, &QPushButton::clicked, this, [this] { log << QStringLiteral("install"); });
        install->setFocus();
        // Not offered yet: the offer's own choice, not the hold's.
        later->setGeometry(110, 30, 80, 40);
        later->setEnabled(false);
    }

    QPushButton *const install;
    QPushButton *const later;
    QStringList log;

protected:
    void paintEvent(QPaintEvent *event) override
    {
        // A busy machine, a slow first paint: nothing is on the screen until it ends.
        if (std::exchange(mFirstPaintMs, 0) > 0)
            QThread::msleep(600);
        QDialog::paintEvent(event);
    }

private:
    int mFirstPaintMs;
};

// When `held` is first held on the clock of the events' stamps: at the latest when it is first
// seen, which starts its moment.
class HeldSince : public QObject
{
public:
    HeldSince(const QQuickItem *held)
    {
        connect(Gui::ArrivalGuard::install(), &Gui::ArrivalGuard::holdsChanged, this,
                [this, held] {
                    const bool now = Gui::ArrivalGuard::isHeld(held);
                    if (now && at < 0)
                        at = PointerTesting::clockNow();
                    if (!now && at >= 0 && over < 0)
                        over = PointerTesting::clockNow();
                });
    }

    qint64 at = -1;
    qint64 over = -1; // when its moment was seen to end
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
    void logsWhenItTakesInput_data();
    void logsWhenItTakesInput();
    void momentCountsFromTheFrameThatShowsIt();
    void cameUnderTheRestingPointer_data();
    void cameUnderTheRestingPointer();
    void pushedUnderAMovingHand_data();
    void pushedUnderAMovingHand();
    void movedByTheUsersInput_data();
    void movedByTheUsersInput();
    void controlChangedUnderTheRestingPointer_data();
    void controlChangedUnderTheRestingPointer();
    void controlChangedByTheUsersInput_data();
    void controlChangedByTheUsersInput();
    void hoverRevealedButtonIsTheUsers_data();
    void hoverRevealedButtonIsTheUsers();
    void keysGoWhereAimed_data();
    void keysGoWhereAimed();
    void keyMadeInTheMomentHandledAfter();
    void windowMomentCountsFromItsFirstPaint();
    void eatenClicksChainNoFurther_data();
    void eatenClicksChainNoFurther();
    void momentStartsWhenSeen_data();
    void momentStartsWhenSeen();
    void framesCostNothingOnceSeen();
    void restingPointerCostsNoFrames();

private:
    [[nodiscard]] QQuickItem *item(const char *name) const;
    // Lets the pointer rest at `point` over the scene, long past any input's consequences.
    void restAt(RealPointer &pointer, const QPointF &point);
    // Slides the older card under the card's place; returns when it got there, on the clock, or
    // -1 when it did not.
    [[nodiscard]] qint64 slideOlder();
    // When the older card, moving now, gets under the card's place, on the clock; -1 if never.
    [[nodiscard]] qint64 olderArrival();

    QQmlEngine mEngine;
    std::unique_ptr<QQuickWindow> mWindow;
    QQuickItem *mScene = nullptr;
};

void TestArrivalGuard::initTestCase()
{
    Gui::Qml::initQml();
    Base::Log::initialize({});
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
            << QStringList{window ? "install" : "covered return"};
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
        // The keyboard on a control of the row's that the card comes over.
        item("covered")->forceActiveFocus();
        QMetaObject::invokeMethod(mScene, "arrive");
        shown.start();
    }
    if (at >= 0) {
        pointer.pause(int(std::max<qint64>(0, at - shown.elapsed())));
        // A row that should find it held is no test once a loaded machine has let the second go.
        QVERIFY2(shown.elapsed() < 900, qPrintable(QString::number(shown.elapsed())));
    } else {
        // As a user can: once the guard says it takes input, however late it was drawn.
        QTRY_VERIFY_WITH_TIMEOUT(window ? !Gui::ArrivalGuard::isHeld(offer.get())
                                        : !Gui::ArrivalGuard::isHeld(item("card")),
                                 takesInputWithin);
        pointer.pauseUntil(clockNow());
    }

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
    QTRY_VERIFY_WITH_TIMEOUT(!Gui::ArrivalGuard::isHeld(item("card")), takesInputWithin);
    pointer.pauseUntil(clockNow());
    pointer.click(mWindow.get(), point);
    QTRY_COMPARE(mScene->property("log").toStringList(), QStringList{"card button"});
}

// Its buttons look inactive for the moment, and the keyboard is where it was after it.
void TestArrivalGuard::looksInactiveForItsFirstMoment()
{
    QQuickItem *card = item("card");
    QMetaObject::invokeMethod(mScene, "arrive");
    QElapsedTimer shown;
    shown.start();
    QVERIFY(card->property("inactive").toBool());
    QTRY_VERIFY_WITH_TIMEOUT(!card->property("inactive").toBool(), 5000);
    QVERIFY(shown.elapsed() >= Gui::ArrivalGuard::moment() - 50);

    Offer offer;
    Gui::ArrivalGuard::hold(&offer);
    offer.show();
    QVERIFY(QTest::qWaitForWindowExposed(&offer));
    shown.start();
    QVERIFY(!offer.install->isEnabled());
    QVERIFY(Gui::ArrivalGuard::isHeld(&offer));
    QVERIFY(Gui::ArrivalGuard::isHeld(offer.later));
    QTRY_VERIFY_WITH_TIMEOUT(offer.install->isEnabled(), 5000);
    QVERIFY(shown.elapsed() >= Gui::ArrivalGuard::moment() - 50);
    QVERIFY(!Gui::ArrivalGuard::isHeld(&offer));
    QTRY_COMPARE(offer.focusWidget(), offer.install);
    // What it had disabled itself stays so.
    QVERIFY(!offer.later->isEnabled());
}

void TestArrivalGuard::logsWhenItTakesInput_data()
{
    QTest::addColumn<bool>("window"); // a window of widgets comes, not a card in the scene

    QTest::newRow("a window") << true;
    QTest::newRow("a card") << false;
}

// The scripts that drive the whole application wait for its log's word that what came takes
// input: one line as its moment ends, none before, naming it and its window by the window
// system's id and title.
void TestArrivalGuard::logsWhenItTakesInput()
{
    QFETCH(bool, window);

    Offer offer;
    QString sign;
    if (window) {
        offer.setWindowTitle(QStringLiteral("Update \"9.1\""));
        Gui::ArrivalGuard::hold(&offer);
        offer.show();
        QVERIFY(QTest::qWaitForWindowExposed(&offer));
        sign = QStringLiteral("[debug] [app_Gui] [ArrivalGuard] Takes input: window %1 "
                              "\"Update \"9.1\"\"")
                   .arg(offer.windowHandle()->winId());
    } else {
        mWindow->setTitle(QStringLiteral("Scene"));
        sign = QStringLiteral("[debug] [app_Gui] [ArrivalGuard] Takes input: item \"card\" in "
                              "window %1 \"Scene\"")
                   .arg(mWindow->winId());
        QMetaObject::invokeMethod(mScene, "arrive");
    }
    const auto held = [&] {
        return window ? Gui::ArrivalGuard::isHeld(&offer) : Gui::ArrivalGuard::isHeld(item("card"));
    };
    QVERIFY(held());
    QElapsedTimer waited;
    waited.start();
    while (held() && waited.elapsed() < takesInputWithin) {
        QCOMPARE(TestLog::linesContaining(sign).size(), 0);
        QTest::qWait(50);
    }
    QVERIFY(!held());
    QVERIFY2(TestLog::linesContaining(sign).size() == 1, qPrintable(sign));
}

QQuickItem *TestArrivalGuard::item(const char *name) const
{
    auto *found = mScene->findChild<QQuickItem *>(QLatin1String(name));
    if (!found)
        qFatal("no item %s in the scene", name);
    return found;
}

void TestArrivalGuard::restAt(RealPointer &pointer, const QPointF &point)
{
    // From elsewhere: Qt drops a move to where the pointer was last.
    pointer.moveTo(mWindow.get(), point - QPointF(30, 30));
    pointer.moveTo(mWindow.get(), point);
    // A second without input: whatever comes under it after this came by itself.
    pointer.pause(1000);
}

qint64 TestArrivalGuard::slideOlder()
{
    QMetaObject::invokeMethod(mScene, "slideOlder");
    return olderArrival();
}

qint64 TestArrivalGuard::olderArrival()
{
    QQuickItem *older = item("older");
    qint64 came = qFuzzyCompare(older->y(), 100) ? clockNow() : -1;
    QObject watcher;
    connect(older, &QQuickItem::yChanged, &watcher, [&] {
        if (came < 0 && qFuzzyCompare(older->y(), 100))
            came = clockNow();
    });
    return QTest::qWaitFor([&came] { return came >= 0; }, 5000) ? came : -1;
}

void TestArrivalGuard::cameUnderTheRestingPointer_data()
{
    QTest::addColumn<QString>("input"); // "double click" or "click"
    QTest::addColumn<int>("at"); // ms after it came under the pointer; -1: once its moment is over
    QTest::addColumn<QStringList>("log");

    for (int at : {0, 300, 700})
        QTest::addRow("a double click at %d ms", at) << "double click" << at << QStringList();
    QTest::newRow("a click after its moment") << "click" << -1 << QStringList{"older button"};
}

// A card already shown that slides by itself under the resting pointer takes no press for its
// first moment there, though nothing asked to hold it: the user aimed at what lay there before.
void TestArrivalGuard::cameUnderTheRestingPointer()
{
    QFETCH(QString, input);
    QFETCH(int, at);
    QFETCH(QStringList, log);

    const QPointF point(200, 150);
    RealPointer pointer;
    restAt(pointer, point);
    HeldSince held(item("olderButton"));
    const qint64 came = slideOlder();
    QVERIFY(came >= 0);

    if (at >= 0) {
        // Stamped as made then, however late a loaded machine hands it over.
        pointer.pauseUntil(came + at);
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(held.over >= 0, 5000);
        pointer.pauseUntil(clockNow());
    }
    pointer.click(mWindow.get(), point);
    if (input == QLatin1String("double click")) {
        pointer.pause(100);
        pointer.click(mWindow.get(), point);
    }
    pointer.pause(100);
    QCOMPARE(mScene->property("log").toStringList(), log);
}

void TestArrivalGuard::pushedUnderAMovingHand_data()
{
    QTest::addColumn<QString>("hand"); // what the hand did in the half second before the push
    QTest::addColumn<int>("at"); // ms after the older card came under the pointer

    for (const QString hand : {"a 1 px jitter", "typing into the field", "a glide onto the row",
                               "a 1 px jitter as it lands"}) {
        for (int at : {0, 300, 700})
            QTest::addRow("%s, a double click at %d ms", qPrintable(hand), at) << hand << at;
    }
}

// A card pushed by itself under the pointer takes no double click for its first moment, whatever
// the user's hand did just before or as it got there, before the guard had looked: the push was
// not that input's doing.
void TestArrivalGuard::pushedUnderAMovingHand()
{
    QFETCH(QString, hand);
    QFETCH(int, at);

    QPointF point(200, 150);
    RealPointer pointer;
    if (hand == QLatin1String("a glide onto the row")) {
        pointer.moveTo(mWindow.get(), QPointF(20, 150));
        pointer.pause(600);
        // Onto the row in steps, as a hand moves; the push comes as it arrives.
        for (qreal x = 40; x <= point.x(); x += 20) {
            pointer.pause(16);
            pointer.moveTo(mWindow.get(), QPointF(x, point.y()));
        }
    } else {
        restAt(pointer, point);
        if (hand == QLatin1String("a 1 px jitter as it lands")) {
            // The card gets there at once, and the hand moves before any frame shows it.
            mScene->setProperty("olderJumps", true);
        } else if (hand == QLatin1String("a 1 px jitter")) {
            point += QPointF(1, 0);
            pointer.moveTo(mWindow.get(), point);
        } else {
            item("field")->forceActiveFocus();
            for (char key : {'a', 'b', 'c'}) {
                pointer.pause(100);
                QTest::keyClick(mWindow.get(), key);
            }
        }
        pointer.pause(50);
    }
    const qint64 came = slideOlder();
    QVERIFY(came >= 0);
    if (hand == QLatin1String("a 1 px jitter as it lands")) {
        point += QPointF(1, 0);
        pointer.moveTo(mWindow.get(), point);
    }
    pointer.pauseUntil(came + at);
    pointer.click(mWindow.get(), point);
    pointer.pause(100);
    pointer.click(mWindow.get(), point);
    pointer.pause(100);
    QCOMPARE(mScene->property("log").toStringList(), QStringList());
}

void TestArrivalGuard::movedByTheUsersInput_data()
{
    QTest::addColumn<QString>("input");

    QTest::newRow("a wheel scroll") << "wheel";
    QTest::newRow("a typed filter") << "filter";
}

// What the user's own input moves under the pointer (a list scrolled, a list filtered) is the
// user's doing: a click on it acts at once.
void TestArrivalGuard::movedByTheUsersInput()
{
    QFETCH(QString, input);

    const QPointF point(200, 150);
    RealPointer pointer;
    restAt(pointer, point);
    mScene->setProperty("inputMovesOlder", true);
    if (input == QLatin1String("wheel")) {
        pointer.turnWheel(mWindow.get(), point, -120);
    } else {
        item("field")->forceActiveFocus();
        QTest::keyClick(mWindow.get(), 'f');
    }
    const qint64 came = olderArrival();
    QVERIFY(came >= 0);
    pointer.pauseUntil(came + 100);
    pointer.click(mWindow.get(), point);
    pointer.pause(100);
    QCOMPARE(mScene->property("log").toStringList(), QStringList{"older button"});
}

void TestArrivalGuard::controlChangedUnderTheRestingPointer_data()
{
    // What its job changes: "action", "icon", "text" or "enabled".
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("at"); // ms after the change; -1: once its moment is over
    QTest::addColumn<QStringList>("log");

    for (const char *change : {"action", "icon", "text", "enabled"}) {
        for (int at : {0, 300, 700})
            QTest::addRow("its %s, a double click at %d ms", change, at)
                << change << at << QStringList();
        QTest::addRow("its %s, a click after its moment", change)
            << change << -1
            << QStringList{QLatin1String(change) == QLatin1String("enabled") ? "job pause"
                                                                             : "job play"};
    }
}

// A control under the resting pointer whose job changes by itself what a press on it does (its
// action, icon, text, or that it takes presses at all) is one the user has not seen: it takes
// no click or double click for its moment, nor does what lies beneath; then it acts.
void TestArrivalGuard::controlChangedUnderTheRestingPointer()
{
    QFETCH(QString, change);
    QFETCH(int, at);
    QFETCH(QStringList, log);

    QMetaObject::invokeMethod(mScene, "prepareJob", Q_ARG(QVariant, change));
    const QPointF point(290, 60);
    RealPointer pointer;
    restAt(pointer, point);
    HeldSince held(item("jobArea"));
    QMetaObject::invokeMethod(mScene, "changeJob", Q_ARG(QVariant, change));
    const qint64 changed = clockNow();

    if (at >= 0) {
        pointer.pauseUntil(changed + at);
        pointer.click(mWindow.get(), point);
        pointer.pause(100);
        pointer.click(mWindow.get(), point);
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(held.over >= 0, 5000);
        pointer.pauseUntil(clockNow());
        pointer.click(mWindow.get(), point);
    }
    pointer.pause(100);
    QCOMPARE(mScene->property("log").toStringList(), log);
}

void TestArrivalGuard::controlChangedByTheUsersInput_data()
{
    // "a click on it" and "Space on it" change its action a while after; "typing" its text as
    // each key is typed into a field beside it.
    QTest::addColumn<QString>("input");
    QTest::addColumn<QStringList>("log");

    QTest::newRow("a click on it") << "a click on it" << QStringList{"job pause", "job play"};
    QTest::newRow("Space on it") << "Space on it" << QStringList{"job pause key", "job play"};
    QTest::newRow("typing") << "typing" << QStringList{"job play"};
}

// What the user's own input changes of the control under the pointer (their click or key on it,
// what they type) is theirs: a click right after acts.
void TestArrivalGuard::controlChangedByTheUsersInput()
{
    QFETCH(QString, input);
    QFETCH(QStringList, log);

    mScene->setProperty("controlAnswers", true);
    const QPointF point(290, 60);
    RealPointer pointer;
    restAt(pointer, point);
    QQuickItem *job = item("job");
    qint64 changed = -1;
    const auto watchChange = [&] {
        const QString before = job->property("does").toString();
        return QTest::qWaitFor(
            [&] {
                if (changed < 0 && job->property("does").toString() != before)
                    changed = clockNow();
                return changed >= 0;
            },
            5000);
    };
    // Past a double click with the click before, within the moment a change by itself takes.
    qint64 clickAt = -1;
    if (input == QLatin1String("a click on it")) {
        pointer.pauseUntil(clockNow());
        clickAt = clockNow();
        pointer.click(mWindow.get(), point);
        QVERIFY(watchChange());
        clickAt = std::max(changed + 100, clickAt + 600);
    } else if (input == QLatin1String("Space on it")) {
        job->forceActiveFocus();
        QTest::keyClick(mWindow.get(), Qt::Key_Space);
        QVERIFY(watchChange());
        clickAt = changed + 100;
    } else {
        item("jobFilter")->forceActiveFocus();
        const QString before = job->property("does").toString();
        QTest::keyClick(mWindow.get(), 'x');
        QVERIFY(job->property("does").toString() != before);
        clickAt = clockNow() + 100;
    }
    pointer.pauseUntil(clickAt);
    pointer.click(mWindow.get(), point);
    pointer.pause(100);
    QCOMPARE(mScene->property("log").toStringList(), log);
}

void TestArrivalGuard::hoverRevealedButtonIsTheUsers_data()
{
    // What moved things just before: "a card came" or "the user closed a card".
    QTest::addColumn<QString>("cause");
    QTest::addColumn<int>("at"); // ms after it when the pointer moves onto the finished row
    QTest::addColumn<QStringList>("log");

    for (int at : {400, 1000, 1600}) {
        QTest::addRow("a card came, the move at %d ms", at)
            << "a card came" << at << QStringList{"show"};
        QTest::addRow("the user closed a card, the move at %d ms", at)
            << "the user closed a card" << at << QStringList{"close", "show"};
    }
}

// A button the pointer's own move brings up (the one a finished row shows while hovered) is the
// user's, however soon after a card came or the user closed one: a click on it acts.
void TestArrivalGuard::hoverRevealedButtonIsTheUsers()
{
    QFETCH(QString, cause);
    QFETCH(int, at);
    QFETCH(QStringList, log);

    const QPointF show(360, 265);
    RealPointer pointer;
    qint64 since = -1;
    if (cause == QLatin1String("a card came")) {
        restAt(pointer, QPointF(200, 270));
        QMetaObject::invokeMethod(mScene, "arrive");
        since = clockNow();
    } else {
        HeldSince came(item("card"));
        QMetaObject::invokeMethod(mScene, "arrive");
        QTRY_VERIFY_WITH_TIMEOUT(came.over >= 0, 5000);
        const QQuickItem *close = item("cardClose");
        const QPointF closeAt = close->mapToScene(QPointF(close->width() / 2, close->height() / 2));
        pointer.moveTo(mWindow.get(), closeAt);
        pointer.pauseUntil(clockNow() + 100);
        since = clockNow();
        pointer.click(mWindow.get(), closeAt);
        QTRY_VERIFY(!item("card")->isVisible());
    }
    pointer.pauseUntil(since + at);
    pointer.moveTo(mWindow.get(), show);
    pointer.pause(100);
    pointer.click(mWindow.get(), show);
    pointer.pause(100);
    QCOMPARE(mScene->property("log").toStringList(), log);
}

void TestArrivalGuard::keysGoWhereAimed_data()
{
    QTest::addColumn<QString>("focus"); // the item with the keyboard as the card comes
    QTest::addColumn<QString>("typed"); // keys typed at 0, 100, 300 and 700 ms after it came
    QTest::addColumn<QStringList>("log");
    QTest::addColumn<QString>("text"); // what the field holds after

    QTest::newRow("typing into a field") << "field" << "abcd" << QStringList() << "abcd";
    QTest::newRow("Return on a control the card covers")
        << "covered" << "\r\r\r\r" << QStringList() << "";
    QTest::newRow("Return on a control beside the card")
        << "beside" << "\r\r\r\r"
        << QStringList{"beside return", "beside return", "beside return", "beside return"} << "";
}

// While a card comes, a key goes nowhere only when it would act on what the card covers; keys
// for a field the user types into, or a control left in sight, all arrive, in order.
void TestArrivalGuard::keysGoWhereAimed()
{
    QFETCH(QString, focus);
    QFETCH(QString, typed);
    QFETCH(QStringList, log);
    QFETCH(QString, text);

    item(focus.toLatin1().constData())->forceActiveFocus();
    HeldSince came(item("card"));
    QMetaObject::invokeMethod(mScene, "arrive");
    QVERIFY(came.at >= 0);
    const int times[] = {0, 100, 300, 700};
    for (int i = 0; i < typed.size(); ++i) {
        QTest::qWait(int(std::max<qint64>(0, came.at + times[i] - clockNow())));
        const QChar key = typed.at(i);
        if (key == QLatin1Char('\r'))
            QTest::keyClick(mWindow.get(), Qt::Key_Return);
        else
            QTest::keyClick(mWindow.get(), key.toLatin1());
    }
    QTest::qWait(50);
    QCOMPARE(mScene->property("log").toStringList(), log);
    QCOMPARE(item("field")->property("text").toString(), text);
}

// A key is judged by when it was typed: one typed in the moment goes nowhere though a busy
// machine hands it over after the moment; one typed after acts.
void TestArrivalGuard::keyMadeInTheMomentHandledAfter()
{
    item("covered")->forceActiveFocus();
    HeldSince came(item("card"));
    QMetaObject::invokeMethod(mScene, "arrive");
    QVERIFY(came.at >= 0);
    QTRY_VERIFY_WITH_TIMEOUT(came.over >= 0, 5000);

    typeKeyAt(mWindow.get(), Qt::Key_Return, came.at + 300);
    QCOMPARE(mScene->property("log").toStringList(), QStringList());
    typeKeyAt(mWindow.get(), Qt::Key_Return, clockNow());
    QCOMPARE(mScene->property("log").toStringList(), QStringList{"covered return"});
}

// A window whose first paint comes late is seen, and held, from that paint on.
void TestArrivalGuard::windowMomentCountsFromItsFirstPaint()
{
    Offer offer(600);
    offer.winId();
    qint64 exposedAt = -1;
    QObject watcher;
    struct ExposeWatch : QObject
    {
        qint64 *at;
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::Expose && *at < 0)
                *at = clockNow();
            return false;
        }
    } watch;
    watch.at = &exposedAt;
    offer.windowHandle()->installEventFilter(&watch);
    Gui::ArrivalGuard::hold(&offer);
    offer.show();
    QVERIFY(QTest::qWaitForWindowExposed(&offer));
    QVERIFY(exposedAt >= 0);
    const QPoint point = offer.install->geometry().center();
    RealPointer pointer;
    // Past the moment as counted from the exposure, within it as counted from the paint.
    pointer.pauseUntil(exposedAt + Gui::ArrivalGuard::moment() + 200);
    pointer.moveTo(offer.windowHandle(), point);
    pointer.click(offer.windowHandle(), point);
    pointer.pause(100);
    QCOMPARE(offer.log, QStringList());

    QTRY_VERIFY_WITH_TIMEOUT(!Gui::ArrivalGuard::isHeld(&offer), takesInputWithin);
    pointer.pauseUntil(clockNow());
    pointer.click(offer.windowHandle(), point);
    QTRY_COMPARE(offer.log, QStringList{"install"});
}

void TestArrivalGuard::eatenClicksChainNoFurther_data()
{
    QTest::addColumn<bool>("elsewhere"); // the click after the eaten one is beside the card

    QTest::newRow("clicks every 0.35 s after an eaten one") << false;
    QTest::newRow("a click elsewhere right after an eaten one") << true;
}

// Only the second click of one double click belongs to an eaten click: clicks repeated at the
// pace of double clicks act once the moment is over, and a click elsewhere acts at once.
void TestArrivalGuard::eatenClicksChainNoFurther()
{
    QFETCH(bool, elsewhere);

    const QPointF point(200, 150);
    RealPointer pointer;
    restAt(pointer, point);
    HeldSince held(item("olderButton"));
    const qint64 came = slideOlder();
    QVERIFY(came >= 0);
    pointer.pauseUntil(came + 100);
    pointer.click(mWindow.get(), point);
    pointer.pause(100);
    QCOMPARE(mScene->property("log").toStringList(), QStringList());

    if (elsewhere) {
        const QPointF row(50, 60);
        pointer.moveTo(mWindow.get(), row);
        pointer.click(mWindow.get(), row);
        QTRY_COMPARE(mScene->property("log").toStringList(), QStringList{"row"});
        return;
    }
    // Stamped at a steady pace: a loaded machine hands them over late, not further apart.
    qint64 stamp = came + 100;
    int eatenAfterMoment = 0;
    for (int click = 0; click < 12 && mScene->property("log").toStringList().isEmpty(); ++click) {
        stamp += 350;
        pointer.pauseUntil(stamp);
        pointer.click(mWindow.get(), point);
        pointer.pause(50);
        if (mScene->property("log").toStringList().isEmpty() && held.over >= 0
            && stamp >= held.over)
            ++eatenAfterMoment;
    }
    QCOMPARE(mScene->property("log").toStringList(), QStringList{"older button"});
    // None acted in the moment; after it at most the second click of one eaten went nowhere.
    QVERIFY2(stamp >= came + Gui::ArrivalGuard::moment(), qPrintable(QString::number(stamp - came)));
    QVERIFY2(eatenAfterMoment <= 1, qPrintable(QString::number(eatenAfterMoment)));
}

void TestArrivalGuard::momentStartsWhenSeen_data()
{
    QTest::addColumn<QString>("how"); // "fades in", "never half opaque", "hidden"

    QTest::newRow("a card that fades in") << "fades in";
    QTest::newRow("a card never drawn half opaque") << "never half opaque";
    QTest::newRow("a card hidden within its moment") << "hidden";
}

// A card is seen once drawn at least half opaque, and its moment counts from there; one never
// drawn so is let go all the same, and one hidden takes nothing after.
void TestArrivalGuard::momentStartsWhenSeen()
{
    QFETCH(QString, how);

    const QPointF point(200, 150);
    RealPointer pointer;
    pointer.moveTo(mWindow.get(), point);
    QQuickItem *card = item("card");
    HeldSince came(card);
    if (how == QLatin1String("fades in")) {
        QMetaObject::invokeMethod(mScene, "fadeIn", Q_ARG(QVariant, 800));
    } else {
        if (how == QLatin1String("never half opaque"))
            card->setOpacity(0.3);
        QMetaObject::invokeMethod(mScene, "arrive");
    }
    QVERIFY(came.at >= 0);

    if (how == QLatin1String("hidden")) {
        item("covered")->forceActiveFocus();
        pointer.pauseUntil(came.at + 200);
        card->setVisible(false);
        pointer.pause(200);
        pointer.click(mWindow.get(), point);
        QTest::keyClick(mWindow.get(), Qt::Key_Return);
        QTRY_COMPARE(mScene->property("log").toStringList(),
                     (QStringList{"row", "covered return"}));
        return;
    }
    // Half opaque 0.4 s after it came at the soonest: past its moment as counted from its
    // coming, within it as counted from when it is seen.
    pointer.pauseUntil(came.at + Gui::ArrivalGuard::moment() + 200);
    pointer.click(mWindow.get(), point);
    pointer.pause(100);
    QCOMPARE(mScene->property("log").toStringList(), QStringList());
    // Let go once its moment as seen is over, or at the latest a while after it came.
    QTRY_VERIFY_WITH_TIMEOUT(came.over >= 0, 8000);
    // Too late for the second click of the eaten one.
    pointer.pause(500);
    pointer.pauseUntil(clockNow());
    pointer.click(mWindow.get(), point);
    QTRY_COMPARE(mScene->property("log").toStringList(), QStringList{"card button"});
}

namespace {

// A window that tells who listens to its frames.
class CountedWindow : public QQuickWindow
{
public:
    [[nodiscard]] int frameListeners() const
    {
        return receivers(SIGNAL(frameSwapped())) + receivers(SIGNAL(afterSynchronizing()));
    }
    [[nodiscard]] int animationListeners() const { return receivers(SIGNAL(afterAnimating())); }
};

} // namespace

// Once nothing waits for its first frame, the window's frames wake the guard no more.
void TestArrivalGuard::framesCostNothingOnceSeen()
{
    auto window = std::make_unique<CountedWindow>();
    mScene->setParentItem(window->contentItem());
    mScene->setParent(window.get());
    mWindow.reset();
    window->setGeometry(100, 100, 400, 300);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    const int before = window->frameListeners();
    HeldSince came(item("card"));
    QMetaObject::invokeMethod(mScene, "arrive");
    QVERIFY(window->frameListeners() > before);
    QTRY_VERIFY_WITH_TIMEOUT(came.over >= 0, 5000);
    QCOMPARE(window->frameListeners(), before);
    mScene->setParent(nullptr);
    mScene->setParentItem(nullptr);
    window.reset();
    delete mScene;
    mScene = nullptr;
}

// A pointer resting over a window that animates costs the guard no look at its frames; a card
// moving by itself does, until it has moved.
void TestArrivalGuard::restingPointerCostsNoFrames()
{
    auto window = std::make_unique<CountedWindow>();
    mScene->setParentItem(window->contentItem());
    mScene->setParent(window.get());
    mWindow.reset();
    window->setGeometry(100, 100, 400, 300);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    const int before = window->animationListeners();
    mScene->setProperty("ticking", true);
    RealPointer pointer;
    pointer.moveTo(window.get(), QPointF(50, 50));
    pointer.moveTo(window.get(), QPointF(60, 60));
    // The user's input is followed a while, then no more.
    QTRY_COMPARE_WITH_TIMEOUT(window->animationListeners(), before, 10000);
    QMetaObject::invokeMethod(mScene, "slideOlder");
    QVERIFY(window->animationListeners() > before);
    QTRY_COMPARE_WITH_TIMEOUT(window->animationListeners(), before, 10000);
    mScene->setParent(nullptr);
    mScene->setParentItem(nullptr);
    window.reset();
    delete mScene;
    mScene = nullptr;
}

QTEST_MAIN(TestArrivalGuard)
#include "tst_arrivalguard.moc"
