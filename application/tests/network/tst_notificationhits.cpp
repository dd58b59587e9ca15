/*
 * Drives a user notification centre through a whole lifecycle and checks that each analytics hit
 * reaches a local collector in the order it was made. In the test, a Done card is closed by its
 * timer, then a remote message card is closed by its first button. initTestCase builds one HTTP
 * context and pool for the whole run, trusting the collector's CA file. init wipes the settings
 * and the collector's log, then makes a fresh Analytics that sends through that pool to the
 * collector's URL. cleanup drops it. A manual clock lets the close delay pass without real
 * waiting, and a player that ignores every sound keeps the run quiet.
 */
#include "gui/notification/usernotificationcenter.h"

#include "application/notificationfeedback.h"
#include "base/clock.h"
#include "base/notifylist.h"
#include "collectorlog.h"
#include "feedback/analytics.h"
#include "feedback/poolhitsender.h"
#include "feedbacktesting.h"
#include "gui/notification/alertplayer.h"
#include "gui/notification/usernotification.h"
#include "gui/notification/usernotificationaction.h"
#include "http/http_application_context.h"
#include "http/http_connection_settings.h"
#include "http/http_requests_pool.h"

#include <QSettings>
#include <QUrlQuery>
#include <QtTest>

#include <memory>

using Notification::ViewModel::UserNotification;
using Notification::ViewModel::UserNotificationCenter;
using Notification::ViewModel::UserNotificationInfo;

namespace {

// Alert player whose play ignores the sound it is given, so showing a card makes no noise.
class SilentPlayer : public Notification::AlertPlayer
{
public:
    void play(const QString &) override {}
};

} // namespace

// The centre wired as the application wires it: its hits through the real analytics and HTTP
// client, read where they land (the local collector's log), and its button pages with the
// installed language item.
class TestNotificationHits : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void lifecycleReachesCollector();

private:
    // Collector that receives the hits; its log, query list, CA file and URL are what the test
    // reads and points at.
    FeedbackTesting::CollectorLog mCollector;
    // Owned here and referenced by the pool, so it must outlive mPool.
    std::unique_ptr<vantel::http::HttpApplicationContext> mContext;
    QSharedPointer<vantel::http::HttpRequestsPool> mPool;
    QSharedPointer<Feedback::Analytics> mAnalytics;
};

void TestNotificationHits::initTestCase()
{
    // Organisation and application names pick the QSettings store, so the clear in init only
    // touches this test's own settings.
    QCoreApplication::setOrganizationName(QStringLiteral("QuillsoftTest"));
    QCoreApplication::setApplicationName(QStringLiteral("NotificationHits"));
    FeedbackTesting::installTestLinks();
    mContext = std::make_unique<vantel::http::HttpApplicationContext>();
    // The HTTP client verifies the collector against this CA file; without it the hits would not
    // be delivered.
    mContext->connectionSettings()->caFile = mCollector.caFile().toStdString();
    // One slot: hits leave, and so arrive, in the order they were made.
    mPool = QSharedPointer<vantel::http::HttpRequestsPool>::create(*mContext, 1);
}

void TestNotificationHits::cleanupTestCase()
{
    // The pool goes first because it was built from a reference to the context released on the
    // next line.
    mPool.reset();
    mContext.reset();
}

void TestNotificationHits::init()
{
    QSettings().clear();
    QVERIFY(mCollector.clear());
    // A new Analytics for each test case, with a fixed tracking id and application name that the
    // test checks later as "tid" and "an". The last argument sends hits only to the collector.
    mAnalytics = Feedback::Analytics::create(
        std::make_shared<Feedback::PoolHitSender>(mPool), QStringLiteral("UA-00000000-0"),
        QStringLiteral("35009a79-1a05-49d7-b876-2b884d0f825b"), QStringLiteral("Quill Sonvex"),
        QStringLiteral("1.0"), QStringList{mCollector.url()});
}

void TestNotificationHits::cleanup()
{
    mAnalytics.reset();
}

void TestNotificationHits::lifecycleReachesCollector()
{
    FeedbackTesting::PageCatcher catcher;
    // Manual clock, so time moves only when the test calls advance.
    auto clock = std::make_shared<Base::ManualClock>();
    auto center = UserNotificationCenter::create(clock, std::make_shared<SilentPlayer>());
    center->setEventSink(Quill::notificationFeedback());

    UserNotificationInfo done;
    done.type = Notification::NotificationType::Done;
    done.title = QStringLiteral("clip.mp3");
    center->showNotification(std::move(done));
    // Advancing exactly the close delay and then firing due timers closes the Done card as a timer
    // end, which gives the "TimerEnd" close hit.
    clock->advance(UserNotificationCenter::closeDelayMs);
    center->fireDueTimers();

    Notification::RemoteMessage news;
    news.id = QStringLiteral("m1");
    news.title = QStringLiteral("News & more");
    news.content = QStringLiteral("Something new");
    news.actions << Notification::RemoteMessageAction{QStringLiteral("Read"),
                                                      QStringLiteral("https://127.0.0.1/news")};
    center->showMessage(news);
    // Index 0 is taken as the message's card; the test fails here rather than crash if it is not a
    // UserNotification or has no button.
    auto *shown = qobject_cast<UserNotification *>(center->notificationList()->at(0).data());
    QVERIFY(shown && shown->firstAction());
    // Triggering the first button opens its link, which the catcher records, and closes the card
    // with the "ActionTriggered" reason.
    shown->firstAction()->action()->trigger();

    const QStringList expected{
        QStringLiteral("Show:clip.mp3"),
        QStringLiteral("Close:clip.mp3|TimerEnd|"),
        QStringLiteral("MessageShow:News & more|m1"),
        QStringLiteral("Show:News & more|pinned|m1"),
        QStringLiteral("Triggered:News & more|1|m1"), // the first button is 1
        QStringLiteral("Close:News & more|ActionTriggered|m1"),
    };
    // Hits travel over HTTP asynchronously, so the check polls for up to 60 seconds. The exact
    // list compare depends on the one-slot pool keeping the hits in order.
    QTRY_COMPARE_WITH_TIMEOUT(mCollector.events(QStringLiteral("Notification")), expected,
                              60000);
    // The first logged query is the hit for the Done card's show, and it carries the tracking id
    // and application name given in init.
    const auto first = mCollector.queries().value(0);
    QCOMPARE(first.value(QStringLiteral("tid")), QStringLiteral("UA-00000000-0"));
    QCOMPARE(first.value(QStringLiteral("an")), QStringLiteral("Quill Sonvex"));
    // Only the Read button opened a page, so exactly one page is expected.
    QCOMPARE(catcher.pages.size(), 1);
    QCOMPARE(QUrlQuery(catcher.pages.first()).queryItemValue(QStringLiteral("redirect-locale")),
             QStringLiteral("de"));
}

QTEST_MAIN(TestNotificationHits)

#include "tst_notificationhits.moc"
