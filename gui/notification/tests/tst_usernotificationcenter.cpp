/*
 * Tests UserNotificationCenter against a manual clock, a recording alert player, a recording
 * system centre and a desktop URL handler that catches pages. Each test builds its own centre
 * through makeCenter, which wires an event sink that appends "action:label" to mEvents and a page
 * hook that adds a language item. init clears QSettings and makes fresh fakes before every test,
 * so stored settings and recorded events never carry over from one test to the next. Time moves
 * only when a test advances mClock and then calls fireDueTimers, so close timers fire at exactly
 * the moments a test chooses.
 */
#include "gui/notification/usernotificationcenter.h"

#include "base/action.h"
#include "base/clock.h"
#include "base/notifylist.h"
#include "base/notifylistmodel.h"
#include "gui/notification/alertplayer.h"
#include "gui/notification/eventsink.h"
#include "gui/notification/notificationsettings.h"
#include "gui/notification/usernotification.h"
#include "gui/notification/usernotificationaction.h"
#include "gui/systemnotificationcenter.h"

#include "tests/boost_log_capture.h"

#include <QDesktopServices>
#include <QSettings>
#include <QSignalSpy>
#include <QUrlQuery>
#include <QtTest>

using Notification::RemoteMessage;
using Notification::ViewModel::UserNotification;
using Notification::ViewModel::UserNotificationCenter;
using Notification::ViewModel::UserNotificationInfo;

namespace {

// Records each path it is asked to play instead of playing it, so tests can count the sounds and
// check their paths.
class CountingPlayer : public Notification::AlertPlayer
{
public:
    void play(const QString &path) override { played << path; }
    QStringList played;
};

// A system centre that reports what it is handed; its queries answer false like the
// platform's own.
class RecordingSystemCenter : public Gui::SystemNotificationCenter
{
public:
    // The new centre is registered through install before it is handed out, so what the centre
    // under test delivers reaches this recorder while the returned pointer lives.
    static QSharedPointer<RecordingSystemCenter> make()
    {
        QSharedPointer<RecordingSystemCenter> center(new RecordingSystemCenter);
        install(center);
        return center;
    }
    void deliver(const Gui::SystemNotification &notification) override
    {
        // Each delivery is kept as "title/informativeText", the form that
        // deliverNeedsStoredSetting compares.
        delivered << notification.title + QLatin1Char('/') + notification.informativeText;
    }
    QStringList delivered;
};

// Catches what QDesktopServices::openUrl would hand to the desktop, per scheme, while it lives.
class PageCatcher : public QObject
{
    Q_OBJECT
public:
    // Registers this object as the desktop handler for each listed scheme, so that
    // QDesktopServices::openUrl calls land in open instead of a browser.
    explicit PageCatcher(const QStringList &schemes = {"http", "https"})
        : mSchemes(schemes)
    {
        for (const QString &scheme : mSchemes)
            QDesktopServices::setUrlHandler(scheme, this, "open");
    }
    ~PageCatcher() override
    {
        // Unregisters on destruction, so the next test gets the default handling back.
        for (const QString &scheme : mSchemes)
            QDesktopServices::unsetUrlHandler(scheme);
    }
    QList<QUrl> pages;

public slots:
    void open(const QUrl &url) { pages << url; }

private:
    QStringList mSchemes;
};

// Builds a Done notification whose description is the title in bold. Tests use this to tell rich
// text apart and to expect "done/<b>done</b>" in deliveries.
UserNotificationInfo info(const QString &title, bool pin = false)
{
    UserNotificationInfo result;
    result.type = Notification::NotificationType::Done;
    result.title = title;
    result.description = QStringLiteral("<b>%1</b>").arg(title);
    result.pin = pin;
    return result;
}

// Builds a remote message titled "News". Only a non-empty url adds a "Read" button, so message(id)
// on its own has no buttons.
RemoteMessage message(const QString &id, const QString &url = {})
{
    RemoteMessage result;
    result.id = id;
    result.title = QStringLiteral("News");
    result.content = QStringLiteral("Something new");
    if (!url.isEmpty())
        result.actions << Notification::RemoteMessageAction{QStringLiteral("Read"), url};
    return result;
}

} // namespace

class TestUserNotificationCenter : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void newestFirst();
    void unpinnedClosesAfterDelay();
    void pinnedStays();
    void showLabel_data();
    void showLabel();
    void closeLabel_data();
    void closeLabel();
    void removedNotificationsLateTimerSendsNothing();
    void repeatedMessageIdWaitsForClosing();
    void aFullCentreTakesNoNewMessage();
    void messageButtonOpensLocalisedPage();
    void messageButtonRefusesOtherSchemes_data();
    void messageButtonRefusesOtherSchemes();
    void secondButtonReportsIndexZero();
    void withoutSinkOpensTheGivenAddress();
    void soundPlaysOncePerShow();
    void soundSettingIsReadAndWritten();
    void webTextsArePlain();
    void systemCentreInstanceFollowsItsOwner();
    void deliverNeedsStoredSetting_data();
    void deliverNeedsStoredSetting();

private:
    // "action:label" of each event the sink received, in order.
    QStringList events() const { return *mEvents; }
    QSharedPointer<UserNotificationCenter> makeCenter();

    // Shared with the sink, which the centre copies.
    std::shared_ptr<QStringList> mEvents;
    // The centre under test reads time from this clock, so its timers are due only after advance.
    std::shared_ptr<Base::ManualClock> mClock;
    std::shared_ptr<CountingPlayer> mPlayer;
};

void TestUserNotificationCenter::initTestCase()
{
    // QSettings built with no arguments uses these names, so every test reads and writes the same
    // test store.
    QCoreApplication::setOrganizationName(QStringLiteral("QuillsoftTest"));
    QCoreApplication::setApplicationName(QStringLiteral("Notification"));
}

void TestUserNotificationCenter::init()
{
    // Stored settings are cleared first, so that "nothing stored" is the starting state of every
    // test.
    QSettings().clear();
    mEvents = std::make_shared<QStringList>();
    mClock = std::make_shared<Base::ManualClock>();
    mPlayer = std::make_shared<CountingPlayer>();
}

void TestUserNotificationCenter::cleanup()
{
    // The sink's lambda keeps its own copy of the pointer, so this drops only the test's handle.
    mEvents.reset();
}

QSharedPointer<UserNotificationCenter> TestUserNotificationCenter::makeCenter()
{
    // The alert sound set next is the exact path that soundPlaysOncePerShow expects the player to
    // receive.
    auto center = UserNotificationCenter::create(mClock, mPlayer);
    center->setAlertSound(QStringLiteral(":/audio/alert.wav"));
    Notification::EventSink sink;
    sink.event = [events = mEvents](const QString &action, const QString &label) {
        *events << action + QLatin1Char(':') + label;
    };
    // Stands in for the application's tracking items.
    sink.pageAddress = [](const QString &url) { return url + QStringLiteral("&lang=de"); };
    // The sink is moved into the centre. Its lambda owns a copy of mEvents, so events() keeps
    // seeing every event it records.
    center->setEventSink(std::move(sink));
    return center;
}

static UserNotification *at(const UserNotificationCenter &center, int index)
{
    // Index 0 is the newest entry, as newestFirst checks. The cast gives null if the row holds
    // some other kind of object.
    return qobject_cast<UserNotification *>(center.notificationList()->at(index).data());
}

void TestUserNotificationCenter::newestFirst()
{
    auto center = makeCenter();
    center->showNotification(info(QStringLiteral("first")));
    center->showNotification(info(QStringLiteral("second")));

    QCOMPARE(center->userNotificationList()->rowCount(), 2);
    QCOMPARE(at(*center, 0)->title(), QStringLiteral("second"));
    QCOMPARE(at(*center, 1)->title(), QStringLiteral("first"));
}

void TestUserNotificationCenter::unpinnedClosesAfterDelay()
{
    auto center = makeCenter();
    center->showNotification(info(QStringLiteral("done")));
    UserNotification *shown = at(*center, 0);
    QSignalSpy closing(shown, &UserNotification::aboutToClose);

    // One millisecond short of closeDelayMs nothing closes; the last millisecond makes the timer
    // due.
    mClock->advance(UserNotificationCenter::closeDelayMs - 1);
    center->fireDueTimers();
    QCOMPARE(closing.count(), 0);

    mClock->advance(1);
    center->fireDueTimers();
    QCOMPARE(closing.count(), 1);
    // The close reason is TimerEnd. The event label joins the title, the reason and the empty
    // message id with '|'.
    QCOMPARE(closing.at(0).at(0).toString(), QStringLiteral("TimerEnd"));
    // aboutToClose only starts the close: the entry stays listed until closeTriggered is emitted.
    QCOMPARE(center->notificationList()->count(), 1);
    QCOMPARE(events().last(), QStringLiteral("Close:done|TimerEnd|"));

    // Stands in for the view's closeTriggered, which is what takes the entry out of the list.
    emit shown->closeTriggered();
    QCOMPARE(center->notificationList()->count(), 0);
}

void TestUserNotificationCenter::pinnedStays()
{
    auto center = makeCenter();
    center->showNotification(info(QStringLiteral("pinned"), true));
    QSignalSpy closing(at(*center, 0), &UserNotification::aboutToClose);

    // Ten close delays pass, and the pinned notification still neither closes nor leaves the list.
    mClock->advance(10 * UserNotificationCenter::closeDelayMs);
    center->fireDueTimers();
    QCOMPARE(closing.count(), 0);
    QCOMPARE(center->notificationList()->count(), 1);
}

void TestUserNotificationCenter::showLabel_data()
{
    QTest::addColumn<bool>("pin");
    QTest::addColumn<bool>("sound");
    QTest::addColumn<bool>("system");
    QTest::addColumn<QString>("messageId");
    QTest::addColumn<QString>("label");

    // Each row shows how the Show label is built: the title, then "pinned", "sound" and "system"
    // when they apply, then the message id, all joined by '|'.
    QTest::newRow("plain") << false << false << false << QString() << "T";
    QTest::newRow("pinned") << true << false << false << QString() << "T|pinned";
    QTest::newRow("sound") << false << true << false << QString() << "T|sound";
    QTest::newRow("system") << false << false << true << QString() << "T|system";
    QTest::newRow("message") << false << false << false << "m7" << "T|m7";
    QTest::newRow("pinned message") << true << false << false << "m7" << "T|pinned|m7";
    QTest::newRow("everything") << true << true << true << "m7" << "T|pinned|sound|system|m7";
}

void TestUserNotificationCenter::showLabel()
{
    QFETCH(bool, pin);
    QFETCH(bool, sound);
    QFETCH(bool, system);
    QFETCH(QString, messageId);
    QFETCH(QString, label);

    // Offscreen, no window has the focus: the stored setting alone decides.
    QSettings().setValue(Notification::Settings::systemNotificationsEnabledKey, system);
    // Installed before the centre is made, so deliveries made during showNotification reach this
    // recorder.
    auto systemCenter = RecordingSystemCenter::make();
    auto center = makeCenter();
    center->setNotificationSoundEnabled(sound);

    center->showNotification(info(QStringLiteral("T"), pin), messageId);

    // Exactly one event is expected, so showing a notification sends nothing besides its Show
    // event.
    QCOMPARE(events(), QStringList{QStringLiteral("Show:") + label});
    QCOMPARE(systemCenter->delivered.count(), system ? 1 : 0);
}

void TestUserNotificationCenter::closeLabel_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("label");

    // A close by the user and closeMessage both report CloseClicked; destroying the owner reports
    // ForceClosed.
    QTest::newRow("close button") << "close" << "News|CloseClicked|m1";
    QTest::newRow("owner destroyed") << "owner" << "News|ForceClosed|m1";
    QTest::newRow("close message") << "closeMessage" << "News|CloseClicked|m1";
}

void TestUserNotificationCenter::closeLabel()
{
    QFETCH(QString, how);
    QFETCH(QString, label);

    auto center = makeCenter();
    auto owner = std::make_unique<QObject>();
    UserNotificationInfo pinned = info(QStringLiteral("News"), true);
    // The owner object ties the notification's lifetime to its own, so destroying the owner closes
    // the notification.
    center->showNotification(std::move(pinned), QStringLiteral("m1"), owner.get());

    if (how == QLatin1String("close"))
        at(*center, 0)->close();
    else if (how == QLatin1String("owner"))
        owner.reset();
    else
        center->closeMessage(QStringLiteral("m1"));

    QCOMPARE(events().last(), QStringLiteral("Close:") + label);
    QVERIFY(!center->hasMessage(QStringLiteral("m1")));
    // After any of the three kinds of close, the entry is still listed, but the message id is
    // freed at once.
    QCOMPARE(center->notificationList()->count(), 1);
}

void TestUserNotificationCenter::removedNotificationsLateTimerSendsNothing()
{
    auto center = makeCenter();
    center->showNotification(info(QStringLiteral("done")));
    UserNotification *shown = at(*center, 0);
    // Closing and removing the entry before the delay ends must leave its pending timer silent.
    shown->close();
    emit shown->closeTriggered();
    QCOMPARE(center->notificationList()->count(), 0);

    mClock->advance(UserNotificationCenter::closeDelayMs);
    center->fireDueTimers();

    // Only the Show and the user's close are reported; no TimerEnd close follows when the delay
    // later passes.
    QCOMPARE(events(), (QStringList{QStringLiteral("Show:done"),
                                    QStringLiteral("Close:done|CloseClicked|")}));
}

void TestUserNotificationCenter::repeatedMessageIdWaitsForClosing()
{
    auto center = makeCenter();
    center->showMessage(message(QStringLiteral("m1")));
    // A second message with the same id, sent while the first is shown, adds no entry and no
    // events.
    center->showMessage(message(QStringLiteral("m1")));
    QCOMPARE(center->notificationList()->count(), 1);
    QVERIFY(center->hasMessage(QStringLiteral("m1")));

    // Once the first is closed its id is free again, even though that entry is still listed, so
    // the same message shows anew.
    at(*center, 0)->close();
    center->showMessage(message(QStringLiteral("m1")));

    QCOMPARE(center->notificationList()->count(), 2);
    // A message reports MessageShow and then Show, and it is pinned even though message() leaves
    // permanent false.
    QCOMPARE(events(), (QStringList{
                           QStringLiteral("MessageShow:News|m1"),
                           QStringLiteral("Show:News|pinned|m1"),
                           QStringLiteral("Close:News|CloseClicked|m1"),
                           QStringLiteral("MessageShow:News|m1"),
                           QStringLiteral("Show:News|pinned|m1"),
                       }));
}

// However many messages come, the centre shows maxMessages of them, the first: a later new
// one is refused while they are shown and nothing the user has not seen is closed for it;
// once the user closes one, the next comes. Other notifications take no room.
void TestUserNotificationCenter::aFullCentreTakesNoNewMessage()
{
    // A pinned notification is shown first, to prove that it takes none of the messages' room.
    auto center = makeCenter();
    center->showNotification(info(QStringLiteral("done"), true));
    const int bound = UserNotificationCenter::maxMessages;
    const auto id = [](int i) { return QStringLiteral("m%1").arg(i); };
    for (int i = 0; i < bound; ++i)
        QVERIFY(center->showMessage(message(id(i))));

    // With maxMessages shown, new ids are refused. An id that is already shown counts as having
    // room and is accepted without adding a second entry.
    QVERIFY(!center->hasRoomForMessage(id(bound)));
    QVERIFY(!center->showMessage(message(id(bound))));
    QVERIFY(!center->showMessage(message(id(bound + 1))));
    QVERIFY(center->hasRoomForMessage(id(0)));
    QVERIFY(center->showMessage(message(id(0))));
    for (int i = 0; i < bound; ++i)
        QVERIFY(center->hasMessage(id(i)));
    QVERIFY(!center->hasMessage(id(bound)));
    QCOMPARE(center->notificationList()->count(), bound + 1);
    QCOMPARE(events().filter(QStringLiteral("Close:")), QStringList());
    // Only the maxMessages accepted ones sent MessageShow: the refused ids and the repeat of m0
    // sent none.
    QCOMPARE(events().filter(QStringLiteral("MessageShow:")).size(), bound);

    // Closing one message frees exactly one slot: the next new id fits, and the one after it is
    // refused again.
    center->closeMessage(id(3));
    QVERIFY(center->hasRoomForMessage(id(bound)));
    QVERIFY(center->showMessage(message(id(bound))));
    QVERIFY(!center->showMessage(message(id(bound + 1))));
    QCOMPARE(events().filter(QStringLiteral("Close:")),
             QStringList{QStringLiteral("Close:News|CloseClicked|m3")});
}

void TestUserNotificationCenter::messageButtonOpensLocalisedPage()
{
    PageCatcher catcher;
    auto center = makeCenter();
    // The page hook in makeCenter turns this address into one ending in "?id=4&lang=de" before it
    // is opened.
    center->showMessage(message(QStringLiteral("m1"), QStringLiteral("https://127.0.0.1/news?id=4")));
    UserNotification *shown = at(*center, 0);
    QVERIFY(shown->firstAction());
    QVERIFY(!shown->secondAction());
    QSignalSpy pressed(shown, &UserNotification::actionTriggered);
    QSignalSpy closing(shown, &UserNotification::aboutToClose);

    // Pressing the first button opens the page, reports action index 1 and closes the notification
    // with reason ActionTriggered.
    shown->firstAction()->action()->trigger();

    QCOMPARE(catcher.pages.count(), 1);
    const QUrl page = catcher.pages.first();
    QCOMPARE(page.host(), QStringLiteral("127.0.0.1"));
    QCOMPARE(QUrlQuery(page).queryItemValue(QStringLiteral("id")), QStringLiteral("4"));
    QCOMPARE(QUrlQuery(page).queryItemValue(QStringLiteral("lang")), QStringLiteral("de"));
    QCOMPARE(pressed.count(), 1);
    QCOMPARE(pressed.at(0).at(0).toInt(), 1);
    QCOMPARE(closing.count(), 1);
    QCOMPARE(closing.at(0).at(0).toString(), QStringLiteral("ActionTriggered"));
    const QStringList sent = events();
    // The last two events are the button press and then the close it causes, in that order.
    QCOMPARE(sent.mid(sent.size() - 2),
             (QStringList{QStringLiteral("Triggered:News|1|m1"),
                          QStringLiteral("Close:News|ActionTriggered|m1")}));
}

void TestUserNotificationCenter::messageButtonRefusesOtherSchemes_data()
{
    QTest::addColumn<QString>("url");
    // Each address here must be refused: for its scheme, for a missing scheme or host, for user
    // info before the host, or for a control character.
    QTest::newRow("file") << "file:///etc/passwd";
    QTest::newRow("ftp") << "ftp://127.0.0.1/x";
    QTest::newRow("custom handler") << "mailto:someone@127.0.0.1";
    QTest::newRow("no scheme") << "127.0.0.1/page";
    QTest::newRow("no host") << "http:///page";
    QTest::newRow("user info") << "https://127.0.0.1@evil.example/";
    QTest::newRow("control character") << "https://127.0.0.1/a\rb";
}

void TestUserNotificationCenter::messageButtonRefusesOtherSchemes()
{
    QFETCH(QString, url);
    // The catcher also claims file, ftp and mailto, so if any of these addresses were opened it
    // would show up in pages rather than reach the desktop.
    PageCatcher catcher({"http", "https", "file", "ftp", "mailto"});
    auto center = makeCenter();
    center->showMessage(message(QStringLiteral("m1"), url));

    // Log output is captured from here on, so the refusal warning can be matched against the
    // address.
    vantel::testing_support::captured_log log;
    at(*center, 0)->firstAction()->action()->trigger();

    QVERIFY(catcher.pages.isEmpty());
    // The warning quotes the address exactly as given, followed by a newline.
    QVERIFY(QString::fromStdString(log.text())
                .contains("warning: Notification button address refused: " + url + "\n"));
}

void TestUserNotificationCenter::secondButtonReportsIndexZero()
{
    auto center = makeCenter();
    UserNotificationInfo two = info(QStringLiteral("two"), true);
    int kept = 0;
    // Each callback runs on a press of its button. B's callback counts the press and returns
    // false, and the test then sees no close.
    two.firstAction = std::make_unique<Notification::ViewModel::UserNotificationAction>(
        QStringLiteral("A"), new Base::Action, [] { return true; });
    two.secondAction = std::make_unique<Notification::ViewModel::UserNotificationAction>(
        QStringLiteral("B"), new Base::Action, [&kept] { ++kept; return false; });
    center->showNotification(std::move(two));
    UserNotification *shown = at(*center, 0);
    QSignalSpy closing(shown, &UserNotification::aboutToClose);

    // The second button reports index 0, unlike the first button's 1 in
    // messageButtonOpensLocalisedPage.
    shown->secondAction()->action()->trigger();

    QCOMPARE(kept, 1);
    QCOMPARE(closing.count(), 0);
    QCOMPARE(events().last(), QStringLiteral("Triggered:two|0|"));
}

void TestUserNotificationCenter::withoutSinkOpensTheGivenAddress()
{
    PageCatcher catcher;
    // Made without makeCenter, so no sink is set: the address is opened unchanged and no event is
    // recorded.
    auto center = UserNotificationCenter::create(mClock, mPlayer);
    center->showMessage(message(QStringLiteral("m1"), QStringLiteral("https://127.0.0.1/news?id=4")));

    at(*center, 0)->firstAction()->action()->trigger();

    QCOMPARE(catcher.pages, QList<QUrl>{QUrl(QStringLiteral("https://127.0.0.1/news?id=4"))});
    QVERIFY(events().isEmpty());
}

void TestUserNotificationCenter::soundPlaysOncePerShow()
{
    auto center = makeCenter();
    // Sound is off here because init cleared the stored setting.
    center->showNotification(info(QStringLiteral("quiet")));
    QVERIFY(mPlayer->played.isEmpty());

    center->setNotificationSoundEnabled(true);
    center->showNotification(info(QStringLiteral("one")));
    // A remote message plays the same alert path as a plain notification, once for each show.
    center->showMessage(message(QStringLiteral("m1")));

    QCOMPARE(mPlayer->played, (QStringList{QStringLiteral(":/audio/alert.wav"),
                                           QStringLiteral(":/audio/alert.wav")}));
}

void TestUserNotificationCenter::soundSettingIsReadAndWritten()
{
    // The value is stored before the centre is made, so the centre starts with it.
    QSettings().setValue(Notification::Settings::notificationSoundEnabledKey, true);
    auto center = makeCenter();
    QVERIFY(center->notificationSoundEnabled());
    QSignalSpy changed(center.data(), &UserNotificationCenter::notificationSoundEnabledChanged);

    // Setting the value it already has emits nothing.
    center->setNotificationSoundEnabled(true);
    QCOMPARE(changed.count(), 0);
    center->setNotificationSoundEnabled(false);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(QSettings().value(Notification::Settings::notificationSoundEnabledKey).toBool(), false);

    // A fresh centre starts with the false that was just written.
    QVERIFY(!makeCenter()->notificationSoundEnabled());
}

void TestUserNotificationCenter::webTextsArePlain()
{
    auto center = makeCenter();
    center->showMessage(message(QStringLiteral("m1")));
    center->showNotification(info(QStringLiteral("done")));
    // Row 0 is the newer local notification, whose bold description is rich text; the remote
    // message at row 1 is plain text.
    QVERIFY(at(*center, 0)->isRichText());
    QVERIFY(!at(*center, 1)->isRichText());
}

void TestUserNotificationCenter::systemCentreInstanceFollowsItsOwner()
{
    // No system centre exists before create. After create, instance answers the most recently
    // created one.
    QVERIFY(!Gui::SystemNotificationCenter::instance());
    auto first = Gui::SystemNotificationCenter::create();
    QCOMPARE(Gui::SystemNotificationCenter::instance(), first.data());

    auto second = Gui::SystemNotificationCenter::create();
    QCOMPARE(Gui::SystemNotificationCenter::instance(), second.data());
    QPointer<Gui::SystemNotificationCenter> firstAlive(first.data());
    // Dropping the only shared pointer deletes the first centre, and instance keeps pointing at
    // the newer one.
    first.reset();
    QVERIFY(firstAlive.isNull());
    QCOMPARE(Gui::SystemNotificationCenter::instance(), second.data());
    // The plain system centre reports no notification service in this test run.
    QVERIFY(!second->isAvailable());

    second.reset();
    // With both owners gone, instance answers null again.
    QVERIFY(!Gui::SystemNotificationCenter::instance());
}

void TestUserNotificationCenter::deliverNeedsStoredSetting_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<int>("delivered");
    // Only a stored true enables delivery; when nothing is stored, delivery counts as off.
    QTest::newRow("nothing stored") << QVariant() << 0;
    QTest::newRow("stored false") << QVariant(false) << 0;
    QTest::newRow("stored true") << QVariant(true) << 1;
}

void TestUserNotificationCenter::deliverNeedsStoredSetting()
{
    QFETCH(QVariant, stored);
    QFETCH(int, delivered);
    if (stored.isValid())
        QSettings().setValue(Notification::Settings::systemNotificationsEnabledKey, stored);
    auto systemCenter = RecordingSystemCenter::make();
    auto center = makeCenter();

    // The platform has no service: the setter stores nothing.
    center->setSystemNotificationsEnabled(!center->systemNotificationsEnabled());
    // The stored value, or its absence, is exactly what it was before the setter ran.
    QCOMPARE(QSettings().value(Notification::Settings::systemNotificationsEnabledKey), stored);

    center->showNotification(info(QStringLiteral("done")));
    QCOMPARE(systemCenter->delivered.count(), delivered);
    if (delivered)
        QCOMPARE(systemCenter->delivered.first(), QStringLiteral("done/<b>done</b>"));
}

// QTEST_MAIN builds the application object and runs each private slot as a test, calling init
// before it and cleanup after it.
QTEST_MAIN(TestUserNotificationCenter)
#include "tst_usernotificationcenter.moc"
