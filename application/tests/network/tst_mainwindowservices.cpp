/*
 * Runs ViewModel::Main and its services against local TLS peers. It covers the update check from
 * an appcast, the second start that raises the main window, message feeds that turn into
 * notification cards, and advertisements: their hits, their link checks, text bounds, banners and
 * how many banners stay held. Feeds are served from a PeerFolder, and their addresses go into the
 * QSettings keys that ApplicationLinks reads. The HTTP context, pool and links instance are made
 * once per run. init() clears the settings and builds a fresh collector peer and Analytics for
 * each test, and cleanup() takes them down again in the reverse order.
 */
#include "application/mainviewmodel.h"

#include "application/adreceiver.h"
#include "application/applicationlinks.h"
#include "base/boundedtext.h"
#include "base/imageprovider.h"
#include "base/notifylist.h"
#include "base/platform.h"
#include "base/proxyimageprovider.h"
#include "fake_peer.h"
#include "feedback/advertisement.h"
#include "feedback/analytics.h"
#include "feedback/httpfetcher.h"
#include "feedback/launchstatistics.h"
#include "feedback/messagecenter.h"
#include "feedback/messagepass.h"
#include "feedbacktesting.h"
#include "gui/dialog.h"
#include "gui/notification/alertplayer.h"
#include "gui/notification/usernotification.h"
#include "gui/notification/usernotificationcenter.h"
#include "http/http_application_context.h"
#include "http/http_requests_pool.h"
#include "peers.h"
#include "softwareupdate/manager.h"
#include "peerfolder.h"

#include <QDir>
#include <QFile>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSettings>
#include <QWindow>
#include <QtTest>

#include <memory>

using ViewModel::Main;
using Notification::ViewModel::UserNotificationCenter;
namespace peers = vantel::http::testing;

namespace {

// Set as the application version and handed to each service made here.
const QString version = QStringLiteral("3.0.1.936");
// A bound on waits for the local peers' feeds, pictures and hits, far beyond a loaded
// sanitizer run: a wait that never ends still fails the test instead of hanging it.
constexpr int EventTimeout = 120000;

// serve() gives the address of a stored file, and tests put that address into a links key;
// remove() in cleanupTestCase deletes the files.
const FeedbackTesting::PeerFolder feeds(QStringLiteral("application"));

QByteArray appcast(const QString &offered)
{
    // %1 is the offered version, used in both title and sparkle:version, and %2 the current
    // platform. appcast("9.0") thus offers 9.0 for this platform.
    return QStringLiteral("<rss><channel><item><title>Quill Sonvex %1</title>"
                          "<link>https://127.0.0.1/page</link><description>notes</description>"
                          "<sparkle:version>%1</sparkle:version>"
                          "<enclosure sparkle:os=\"%2\" sparkle:urlLzma=\"https://127.0.0.1/u.7z\" "
                          "sparkle:sha256Lzma=\"ab\"/></item></channel></rss>")
        .arg(offered, Base::Platform::platform())
        .toUtf8();
}

// One advertisement for every region, language and placement. `url` and `text` are XML text.
QByteArray adFeed(const QByteArray &url, const QByteArray &text, const QString &bannerUrl)
{
    // `url` and `text` are pasted in unescaped, so callers pass them XML-escaped already; an empty
    // bannerUrl gives an empty bannerurl element.
    return "<ads><r><a><p><ad id='spring-sale' rate='1'><url>" + url + "</url><text>" + text
           + "</text><bannerurl>" + bannerUrl.toUtf8() + "</bannerurl></ad></p></a></r></ads>";
}

// Centres made here play their alert sounds through this, which does nothing.
class SilentPlayer : public Notification::AlertPlayer
{
public:
    void play(const QString &) override {}
};

} // namespace

class TestMainWindowServices : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void checkUpdatesAvailableFollowsManager();
    void secondStartRaisesMainWindowsOnce();
    void feedMessageBecomesCard();
    void advertisementShownAndClickCounted();
    void nonWebAdvertisementOpensNothing_data();
    void nonWebAdvertisementOpensNothing();
    void advertisementTextArrivesBounded_data();
    void advertisementTextArrivesBounded();
    void advertisementEnabledMirrorsVisible();
    void advertisementBannerLoadsInTheWindow_data();
    void advertisementBannerLoadsInTheWindow();
    void onlyTheLastBannersStayInTheProvider();
    void permanentMessagesBecomeAFewCards();
    void fullCentreLeavesMessagesForALaterDownload();

private:
    // Makes the advertisement service over the feed at `feedUrl` (through the links'
    // settings override) and waits until it has loaded it.
    bool startAdvertisement(const QByteArray &feed);
    // Hits the collector has read so far.
    [[nodiscard]] QStringList collectedHits() const;
    // The message centre over the real HTTP client and the links' messages address.
    [[nodiscard]] std::unique_ptr<Feedback::MessageCenter> makeMessageCenter() const;

    // Created in initTestCase and reset last in cleanupTestCase, after the pool that uses it.
    std::unique_ptr<vantel::http::HttpApplicationContext> mContext;
    // Uses mContext, which must outlive it.
    QSharedPointer<vantel::http::HttpRequestsPool> mPool;
    // Recreated for each test in init(), or replaced inside a test, and dropped in cleanup().
    QSharedPointer<Feedback::Analytics> mAnalytics;
    // Made only by startAdvertisement(); tests that do not call it leave it null.
    QSharedPointer<Feedback::Advertisement> mAdvertisement;
    // A collector of this test's own: the fixture's shared one is counted by other tests.
    std::unique_ptr<peers::FakePeer> mCollector;
};

void TestMainWindowServices::initTestCase()
{
    // Test names give the run its own settings store, which each test clears.
    QCoreApplication::setOrganizationName(QStringLiteral("QuillsoftTest"));
    QCoreApplication::setApplicationName(QStringLiteral("MainWindowServices"));
    QCoreApplication::setApplicationVersion(version);
    Feedback::registerMetaTypes();
    mContext = peers::makePeerContext();
    mPool = QSharedPointer<vantel::http::HttpRequestsPool>::create(*mContext, 4);
    // From here on, the services read feed addresses through this links object, which takes them
    // from the keys the tests write.
    Feedback::Links::setInstance(std::make_unique<QuillSonvex::ApplicationLinks>());
}

void TestMainWindowServices::init()
{
    QSettings().clear();
    // Advertisements are rationed away in the first two runs.
    QSettings().setValue(QStringLiteral("Notification/runCount"), 3);
    Feedback::LaunchStatistics::resetRunCountForTesting();
    // The peer answers one request with 204 and closes the connection; it keeps each request's
    // text for collectedHits().
    mCollector = std::make_unique<peers::FakePeer>(
        std::vector<peers::PeerStep>{peers::readRequest(),
                                     peers::send("HTTP/1.1 204 No Content\r\nContent-Length: 0\r\n"
                                                 "Connection: close\r\n\r\n"),
                                     peers::closeConnection()},
        peers::FakePeer::Mode::Tls);
    // The only address the analytics service is given, so every hit of a test reaches this peer.
    const QString collector = QStringLiteral("https://127.0.0.1:%1/collect").arg(mCollector->port());
    mAnalytics = Feedback::Analytics::create(mPool, QStringLiteral("UA-00000000-0"),
                                             QStringLiteral("35009a79-1a05-49d7-b876-2b884d0f825b"),
                                             QStringLiteral("Quill Sonvex"), version,
                                             QStringList{collector});
}

void TestMainWindowServices::cleanup()
{
    // The services go before the thread-pool wait, so work they queued can end while the collector
    // still listens; the collector goes last.
    mAdvertisement.reset();
    mAnalytics.reset();
    QThreadPool::globalInstance()->waitForDone(EventTimeout);
    mCollector.reset();
}

void TestMainWindowServices::cleanupTestCase()
{
    // The pool is reset before the context it uses.
    Feedback::Links::setInstance(nullptr);
    feeds.remove();
    mPool.reset();
    mContext.reset();
}

bool TestMainWindowServices::startAdvertisement(const QByteArray &feed)
{
    // The file name carries the test function's name, so tests that serve different ad feeds do
    // not share one file.
    QSettings().setValue(QuillSonvex::ApplicationLinks::advertisementKey,
                         feeds.serve(QStringLiteral("ads-%1.xml").arg(QTest::currentTestFunction()), feed));
    mAdvertisement = Feedback::Advertisement::create(
        *mContext, QStringLiteral("sonvex"), version,
        Quill::ApplicationLinks::instance()->advertisementUrl());
    // The spy connects after create() returns, so it catches only an initialized emitted during
    // the wait below; a timeout returns false.
    QSignalSpy initialized(mAdvertisement.data(), &Feedback::Advertisement::initialized);
    return initialized.wait(EventTimeout);
}

QStringList TestMainWindowServices::collectedHits() const
{
    QStringList hits;
    // Each entry is a whole request as the peer read it, so hasHit() can search it for query
    // parameters.
    for (const std::string &request : mCollector->requests())
        hits << QString::fromStdString(request);
    return hits;
}

std::unique_ptr<Feedback::MessageCenter> TestMainWindowServices::makeMessageCenter() const
{
    return std::make_unique<Feedback::MessageCenter>(
        std::make_shared<Feedback::HttpFetcher>(*mContext, 10000),
        Feedback::MessageCenter::Parameters{Feedback::Links::instance()->messagesUrl(),
                                            QStringLiteral("sonvex"), version,
                                            Base::Platform::platform(), 3});
}

void TestMainWindowServices::checkUpdatesAvailableFollowsManager()
{
    // Offers 9.0 through the appcast key before the manager reads the appcast address.
    QSettings().setValue(QuillSonvex::ApplicationLinks::appcastKey,
                         feeds.serve(QStringLiteral("appcast.xml"), appcast(QStringLiteral("9.0"))));
    const auto manager = QSharedPointer<SoftwareUpdate::Manager>::create(
        QStringLiteral("quillsonvex"), QStringLiteral("Quill Sonvex"), version,
        Feedback::Links::instance()->appcastUrl(), *mContext, mPool);
    Main main(manager, nullptr, [] { return ViewModel::OutputSettings{}; });
    // Before any check the action reads as available.
    QVERIFY(main.checkUpdatesAvailable());

    QList<bool> seen;
    connect(&main, &Main::checkUpdatesAvailableChanged, this,
            [&] { seen << main.checkUpdatesAvailable(); });
    main.checkUpdates();
    // The first change arrives inside checkUpdates() itself, while the check runs.
    QCOMPARE(seen, QList<bool>{false});
    // The second change comes once the appcast has been read.
    QTRY_COMPARE_WITH_TIMEOUT(seen.size(), 2, EventTimeout);
    QCOMPARE(seen.last(), true);
    QCOMPARE(manager->state(), SoftwareUpdate::Manager::UpdateAvailableState);
    QCOMPARE(manager->patch().version, QStringLiteral("9.0"));
}

void TestMainWindowServices::secondStartRaisesMainWindowsOnce()
{
    // Both windows start hidden; only the one marked as main window is expected to be shown by the
    // alert.
    QWindow mainWindow;
    mainWindow.setProperty(Mvvm::Qml::Dialog::kDialogTypeProperty, Mvvm::Qml::Dialog::MainWindow);
    QWindow dialog;
    dialog.setProperty(Mvvm::Qml::Dialog::kDialogTypeProperty,
                       Mvvm::Qml::Dialog::ApplicationModalDialog);
    Main main(nullptr, nullptr);
    QSignalSpy alerts(&main, &Main::alertTriggered);

    // A command line like a second start's.
    main.receiveAlert(QStringLiteral("/usr/bin/quillsonvex --locale de"));
    QVERIFY(mainWindow.isVisible());
    QVERIFY(!dialog.isVisible());
    QCOMPARE(alerts.count(), 1);
}

void TestMainWindowServices::feedMessageBecomesCard()
{
    QSettings().setValue(
        QuillSonvex::ApplicationLinks::messagesKey,
        feeds.serve(QStringLiteral("messages.xml"),
              "<messages><message><id>welcome-3</id><title>Hello</title>"
              "<content>New formats</content></message></messages>"));
    // Made before Main, which creates none itself here; the test reads the cards from this centre.
    const auto center = UserNotificationCenter::create(Base::Clock::steady(),
                                                       std::make_shared<SilentPlayer>());
    Main main(nullptr, makeMessageCenter());
    // The constructor started the centre; its first download would wait 30 seconds.
    QCOMPARE(main.messageCenter()->pendingDelay(), Feedback::MessageCenter::firstDelayMs);
    // Starts the download now instead of waiting for the first delay.
    main.messageCenter()->reload();

    QTRY_VERIFY_WITH_TIMEOUT(center->hasMessage(QStringLiteral("welcome-3")), EventTimeout);
    const auto *list = center->notificationList();
    QCOMPARE(list->count(), 1);
    // The single card must be a UserNotification that carries the message's title and content.
    const auto *card = qobject_cast<Notification::ViewModel::UserNotification *>(list->at(0).data());
    QVERIFY(card);
    QCOMPARE(card->title(), QStringLiteral("Hello"));
    QCOMPARE(card->description(), QStringLiteral("New formats"));
}

void TestMainWindowServices::advertisementShownAndClickCounted()
{
    const QString banner = feeds.serve(QStringLiteral("banner.png"),
                                 QByteArray::fromStdString(FeedbackTesting::pngBytes(120, 40)));
    // The feed holds the URL and text XML-escaped; the receiver gets them unescaped from the feed.
    QVERIFY(startAdvertisement(adFeed("https://shop.example/o?q=%22x%22&amp;r=1",
                                      "Save &lt;b&gt;50%&lt;/b&gt; &amp; \"more\"", banner)));
    Main main(nullptr, nullptr);
    auto *receiver = main.adReceiver();
    QSignalSpy received(receiver, &AppUtils::Qml::AdReceiver::advertisementReceived);

    // The last file of a selection asks for an advertisement, even when it is refused.
    QVERIFY(!main.addItem(QStringLiteral("/nowhere/movie.vob"), true));
    QVERIFY(received.wait(EventTimeout));
    const QString url = QStringLiteral("https://shop.example/o?q=%22x%22&r=1");
    // The feed's &amp; has become a plain & in the link.
    QCOMPARE(received.first().at(0).toString(), url);
    // The text is escaped again for the link's HTML, with the double quote as &quot; and the
    // href's & as &amp;.
    QCOMPARE(received.first().at(1).toString(),
             QStringLiteral("<a href=\"https://shop.example/o?q=%22x%22&amp;r=1\">"
                            "Save &lt;b&gt;50%&lt;/b&gt; &amp; &quot;more&quot;</a>"));
    // The third argument is the banner's name, here the advertisement's id.
    QCOMPARE(received.first().at(2).toString(), QStringLiteral("spring-sale"));
    QSize size;
    // The provider gives back the served 120 by 40 PNG at its own size.
    QVERIFY(!static_cast<Base::Qml::ImageProvider *>(main.bannerProvider())
                 ->requestPixmap(QStringLiteral("spring-sale"), &size, QSize())
                 .isNull());
    QCOMPARE(size, QSize(120, 40));

    FeedbackTesting::PageCatcher catcher;
    receiver->showAdvertisement();
    // Showing the advertisement opens the feed's URL exactly once, and the click is counted.
    QCOMPARE(catcher.pages, QList<QUrl>{QUrl(url, QUrl::TolerantMode)});

    // Looks for a hit with category Advertisement, the given action and the advertisement's id as
    // label.
    const auto hasHit = [this](const QString &action) {
        const QString needle = "&ec=Advertisement&ea=" + action + "&el=spring-sale";
        const auto hits = collectedHits();
        return std::any_of(hits.begin(), hits.end(),
                           [&](const QString &hit) { return hit.contains(needle); });
    };
    // The Show hit from receiving and the Click hit from opening must both reach the collector.
    QTRY_VERIFY_WITH_TIMEOUT(hasHit("Show") && hasHit("Click"), EventTimeout);
}

void TestMainWindowServices::nonWebAdvertisementOpensNothing_data()
{
    QTest::addColumn<QString>("url");
    // Each row is a link with no web scheme or no host, or an empty one; none of them may be
    // opened.
    QTest::newRow("file") << "file:///etc/passwd";
    QTest::newRow("javascript") << "javascript:alert(1)";
    QTest::newRow("no host") << "https:///offer";
    QTest::newRow("relative") << "offer.html";
    QTest::newRow("empty, as the feed leaves a bad link") << "";
}

void TestMainWindowServices::nonWebAdvertisementOpensNothing()
{
    QFETCH(QString, url);

    // The feed already drops such links; the receiver must not rely on it. Counted locally:
    // a hit that never leaves cannot be waited for on the collector.
    const auto sender = std::make_shared<FeedbackTesting::RecordingSender>();
    // Replaces the analytics made in init() with one that records its queries.
    mAnalytics = Feedback::Analytics::create(sender, QStringLiteral("UA-00000000-0"),
                                             QStringLiteral("35009a79-1a05-49d7-b876-2b884d0f825b"),
                                             QStringLiteral("Quill Sonvex"), version,
                                             QStringList{QStringLiteral("https://127.0.0.1:1/collect")});
    Main main(nullptr, nullptr);
    auto *receiver = main.adReceiver();
    QSignalSpy received(receiver, &AppUtils::Qml::AdReceiver::advertisementReceived);
    Feedback::Ad ad;
    ad.valid = true;
    ad.id = QStringLiteral("odd-link");
    ad.url = url;
    ad.text = QStringLiteral("Open me");
    receiver->onAdvertisementReceived(ad);
    QCOMPARE(received.count(), 1);
    QCOMPARE(received.first().at(2).toString(), QString()); // no picture, no banner id

    // Catches these schemes too, so any row's link would appear in pages if it were opened.
    FeedbackTesting::PageCatcher catcher({"http", "https", "file", "javascript"});
    receiver->showAdvertisement();
    QVERIFY(catcher.pages.isEmpty());
    QStringList actions;
    // Collects each recorded query's ea value, the action. Only Show may appear: the refused click
    // counts nothing.
    for (const auto &query : sender->queries()) {
        for (const auto &item : query) {
            if (item.first == QLatin1String("ea"))
                actions << item.second;
        }
    }
    QCOMPARE(actions, QStringList{QStringLiteral("Show")});
}

void TestMainWindowServices::advertisementTextArrivesBounded_data()
{
    QTest::addColumn<QString>("text");
    // One word of 1 MiB, then many short words, then one letter carrying 30,000 combining marks.
    QTest::newRow("1 MiB of a") << QString(1 << 20, 'a');
    QTest::newRow("1 MiB of short words") << QStringLiteral("ab ").repeated((1 << 20) / 3);
    QTest::newRow("30,000 marks on one letter") << "a" + QString(30000, QChar(0x0301));
}

// The banner's link carries the advertisement's text bounded, escaped.
void TestMainWindowServices::advertisementTextArrivesBounded()
{
    QFETCH(QString, text);
    Main main(nullptr, nullptr);
    auto *receiver = main.adReceiver();
    QSignalSpy received(receiver, &AppUtils::Qml::AdReceiver::advertisementReceived);
    Feedback::Ad ad;
    ad.valid = true;
    ad.id = QStringLiteral("long");
    ad.url = QStringLiteral("https://shop.example/");
    ad.text = text;
    receiver->onAdvertisementReceived(ad);
    QCOMPARE(received.count(), 1);

    const QString link = received.first().at(1).toString();
    const QString open = QStringLiteral("<a href=\"https://shop.example/\">");
    QVERIFY(link.startsWith(open) && link.endsWith(QLatin1String("</a>")));
    const QString shown = link.mid(open.size(), link.size() - open.size() - 4);
    const int length = AppUtils::Qml::AdReceiver::textLength;
    // The bound is counted in code points, not UTF-16 units.
    QVERIFY2(shown.toUcs4().size() <= length, qPrintable(shown));
    // Bounding the shown text again must change nothing, so it is already in bounds.
    QCOMPARE(Base::boundedText(shown, length), shown);
    // Zero-width spaces are taken out, then the first half of the bound must match the start of
    // the original text.
    QVERIFY(text.startsWith(QString(shown).remove(Base::zeroWidthSpace).left(length / 2)));
}

void TestMainWindowServices::advertisementEnabledMirrorsVisible()
{
    QVERIFY(startAdvertisement(adFeed("https://shop.example/", "Shop", QString())));
    Main main(nullptr, nullptr);
    auto *receiver = main.adReceiver();
    QSignalSpy enabled(receiver, &AppUtils::Qml::AdReceiver::advertisementEnabledChanged);
    QSignalSpy visible(mAdvertisement.data(), &Feedback::Advertisement::visibleChanged);
    // The receiver starts disabled while the advertisement, once loaded, is visible.
    QVERIFY(!receiver->advertisementEnabled());
    QVERIFY(mAdvertisement->visible());

    // Already false: no signal from either object, and the advertisement stays visible.
    receiver->setAdvertisementEnabled(false);
    QCOMPARE(enabled.count(), 0);
    QCOMPARE(visible.count(), 0);
    QVERIFY(mAdvertisement->visible());

    receiver->setAdvertisementEnabled(true);
    receiver->setAdvertisementEnabled(false);
    // On, then off again: two changes on the receiver, and the advertisement hidden once.
    QCOMPARE(enabled.count(), 2);
    QVERIFY(!receiver->advertisementEnabled());
    QVERIFY(!mAdvertisement->visible());
    QCOMPARE(visible.count(), 1);
}

void TestMainWindowServices::advertisementBannerLoadsInTheWindow_data()
{
    QTest::addColumn<QString>("id");
    // An id whose banner must not be taken for this one's.
    QTest::addColumn<QString>("other");
    // Each row pairs an id with another whose banner name must not be this one's.
    QTest::newRow("plain") << "spring-sale" << "Spring-sale";
    // For this row the Image below can only reach Ready if the receiver's name for an empty id is
    // not empty.
    QTest::newRow("empty") << "" << "~";
    QTest::newRow("percent") << "100%" << "100";
    QTest::newRow("address characters") << "a#b?c d/e" << "a";
    QTest::newRow("dot segment") << ".." << ".";
    QTest::newRow("non-ASCII") << "Grüße" << "Gre";
    QTest::newRow("what another id becomes") << "~7e" << "~";
}

// Whatever its id, an advertisement's banner is the picture the window's image asks for.
void TestMainWindowServices::advertisementBannerLoadsInTheWindow()
{
    QFETCH(QString, id);
    QFETCH(QString, other);
    Main main(nullptr, nullptr);
    QSignalSpy received(main.adReceiver(), &AppUtils::Qml::AdReceiver::advertisementReceived);
    Feedback::Ad ad;
    ad.valid = true;
    ad.id = id;
    ad.url = QStringLiteral("https://shop.example/");
    ad.text = QStringLiteral("Shop");
    QImage picture(120, 40, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    ad.banner = QPixmap::fromImage(picture);
    main.adReceiver()->onAdvertisementReceived(ad);
    QCOMPARE(received.count(), 1);
    // The name the window would put into the image address.
    const QString banner = received.first().at(2).toString();

    // As the window makes the picture's address, with its provider as the dialog service
    // installs it.
    QQmlEngine engine;
    // The engine owns image providers it is given, so the proxy is not deleted here.
    engine.addImageProvider(QStringLiteral("bannerProvider"),
                            new Base::Qml::ProxyImageProvider(main.bannerProvider()));
    QQmlComponent component(&engine);
    // Builds the address as the window does, with the banner name pasted in unescaped.
    component.setData("import QtQuick 2.15\n"
                      "Image { property string bannerId\n"
                      "  source: bannerId !== '' ? 'image://bannerProvider/' + bannerId : '' }",
                      QUrl());
    const std::unique_ptr<QObject> image(
        component.createWithInitialProperties({{QStringLiteral("bannerId"), banner}}));
    QVERIFY2(image, qPrintable(component.errorString()));
    QTRY_COMPARE_WITH_TIMEOUT(image->property("status").toInt(), 1, EventTimeout); // Image.Ready
    // The loaded picture must be the one set on the advertisement, at 120 by 40.
    QCOMPARE(image->property("sourceSize").toSize(), QSize(120, 40));
    // The other id's banner name must not be held, so no two ids share one name.
    QVERIFY(!main.adReceiver()->bannerProvider()->contains(
        AppUtils::Qml::AdReceiver::bannerName(other)));
}

// The window shows one banner: the ones before it leave the provider, however many come in
// a long run.
void TestMainWindowServices::onlyTheLastBannersStayInTheProvider()
{
    Main main(nullptr, nullptr);
    QImage picture(120, 40, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    // Three times as many advertisements as the provider should hold, each with a banner.
    const int count = AppUtils::Qml::AdReceiver::bannersHeld * 3;
    for (int i = 0; i < count; ++i) {
        Feedback::Ad ad;
        ad.valid = true;
        ad.id = QStringLiteral("ad%1").arg(i);
        ad.url = QStringLiteral("https://shop.example/");
        ad.banner = QPixmap::fromImage(picture);
        main.adReceiver()->onAdvertisementReceived(ad);
    }
    const auto held = [&main](int i) {
        return main.adReceiver()->bannerProvider()->contains(QStringLiteral("ad%1").arg(i));
    };
    // The newest banner always stays.
    QVERIFY(held(count - 1));
    int kept = 0;
    for (int i = 0; i < count; ++i)
        kept += held(i) ? 1 : 0;
    // Only a few may remain: bannersHeld, with one allowed on top.
    QVERIFY2(kept <= AppUtils::Qml::AdReceiver::bannersHeld + 1, qPrintable(QString::number(kept)));
}

// A feed of hundreds of permanent messages, all shown in an earlier run, puts two cards in
// the window's notification list, with two hits each, not hundreds.
void TestMainWindowServices::permanentMessagesBecomeAFewCards()
{
    QString messages;
    {
        QSettings settings;
        for (int i = 0; i < 300; ++i) {
            const QString id = QStringLiteral("p%1").arg(i);
            messages += "<message><id>" + id + "</id><permanent>true</permanent><title>Title "
                        + id + "</title><content>Text</content></message>";
            // Marks each message as shown in an earlier run.
            settings.setValue(Feedback::messageFlagKey(id), true);
        }
    }
    QSettings().setValue(QuillSonvex::ApplicationLinks::messagesKey,
                         feeds.serve(QStringLiteral("permanent.xml"),
                                     ("<messages>" + messages + "</messages>").toUtf8()));
    const auto center = UserNotificationCenter::create(Base::Clock::steady(),
                                                       std::make_shared<SilentPlayer>());
    QStringList events;
    Notification::EventSink sink;
    // Collects every action the centre reports, in order.
    sink.event = [&events](const QString &action, const QString &) { events << action; };
    center->setEventSink(sink);
    Main main(nullptr, makeMessageCenter());
    main.messageCenter()->reload();

    // The wait takes -1 as a download still running; after it, pendingDelay holds the next delay.
    QTRY_VERIFY_WITH_TIMEOUT(main.messageCenter()->pendingDelay() != -1, EventTimeout);
    QCOMPARE(main.messageCenter()->pendingDelay(), Feedback::MessageCenter::idleDelayMs);
    QVERIFY(center->hasMessage(QStringLiteral("p0")));
    QVERIFY(center->hasMessage(QStringLiteral("p1")));
    // Only maxRepeatsPerDownload messages become cards; the test expects p0 and p1.
    QCOMPARE(center->notificationList()->count(), Feedback::maxRepeatsPerDownload);
    // Each card gives one MessageShow and one Show.
    QCOMPARE(events, (QStringList{"MessageShow", "Show", "MessageShow", "Show"}));

    // The next download finds them shown: nothing more.
    main.messageCenter()->reload();
    QTRY_VERIFY_WITH_TIMEOUT(main.messageCenter()->pendingDelay() != -1, EventTimeout);
    QCOMPARE(center->notificationList()->count(), Feedback::maxRepeatsPerDownload);
    // The second download adds no cards and no events.
    QCOMPARE(events.size(), 4);
}

// With the window's notification centre full of messages nobody has closed, a feed of seven
// new ones loses none: the message that finds no room is left for a later download, no card
// is closed for it, and it comes once the user has closed one.
void TestMainWindowServices::fullCentreLeavesMessagesForALaterDownload()
{
    QString messages;
    // Seven new messages, n0 to n6.
    for (int i = 0; i < 7; ++i)
        messages += QStringLiteral("<message><id>n%1</id><title>News %1</title>"
                                   "<content>Text</content></message>").arg(i);
    QSettings().setValue(QuillSonvex::ApplicationLinks::messagesKey,
                         feeds.serve(QStringLiteral("seven.xml"),
                                     ("<messages>" + messages + "</messages>").toUtf8()));
    const auto center = UserNotificationCenter::create(Base::Clock::steady(),
                                                       std::make_shared<SilentPlayer>());
    QStringList closes;
    Notification::EventSink sink;
    sink.event = [&closes](const QString &action, const QString &label) {
        if (action == QLatin1String("Close"))
            closes << label;
    };
    center->setEventSink(sink);
    // Fills the centre to one below maxMessages with cards nobody closes, leaving room for n0
    // only.
    for (int i = 0; i + 1 < UserNotificationCenter::maxMessages; ++i)
        center->showMessage({QStringLiteral("earlier-%1").arg(i), QStringLiteral("Earlier"),
                             QStringLiteral("Text"), false, {}});
    Main main(nullptr, makeMessageCenter());
    // Starts a download and waits until it has ended; returns false on timeout.
    const auto download = [&main] {
        main.messageCenter()->reload();
        return QTest::qWaitFor([&main] { return main.messageCenter()->pendingDelay() != -1; },
                               EventTimeout);
    };

    QVERIFY(download());
    QVERIFY(center->hasMessage(QStringLiteral("n0")));
    for (int i = 0; i < 2; ++i) {
        QVERIFY(download());
        // No room: the retry delay is set, n1 is neither shown nor flagged, and it stays for a
        // later download.
        QCOMPARE(main.messageCenter()->pendingDelay(), Feedback::MessageCenter::retryDelayMs);
        QVERIFY(!center->hasMessage(QStringLiteral("n1")));
        QVERIFY(!QSettings().contains(Feedback::messageFlagKey(QStringLiteral("n1"))));
    }
    QCOMPARE(center->notificationList()->count(), UserNotificationCenter::maxMessages);
    // No card was closed to make room.
    QCOMPARE(closes, QStringList());

    // Closing one earlier card makes room for n1.
    center->closeMessage(QStringLiteral("earlier-0"));
    QVERIFY(download());
    QVERIFY(center->hasMessage(QStringLiteral("n1")));
    QVERIFY(center->hasMessage(QStringLiteral("n0")));
    // The close's label holds title, reason and id.
    QCOMPARE(closes, QStringList{QStringLiteral("Earlier|CloseClicked|earlier-0")});
}

QTEST_MAIN(TestMainWindowServices)
#include "tst_mainwindowservices.moc"
