// How long each hostile feed keeps the GUI thread before its view shows, and whether the view
// is still usable then.
//
// A card's shape goes the way a download of the messages feed goes in the application: the
// message centre reads the feed (on Qt's pool) and delivers what it shows, the notification
// centre makes the cards, and the cards' column draws them in a window of the main window's
// size (550 x 750); its time runs from the download's start to the first frame with the
// cards. An offer's shape is read by the appcast reader (its time is read_ms: on Qt's pool
// in the application) and shown by the offer dialog; its time runs from constructing the
// dialog to its first frame. Each line:
//
//   <card|offer> <shape> ms <median> read_ms <median> rss_mb <growth> runs <n> usable
//   <yes|no:faults>
//
// rss_mb is the resident memory the view added (the largest of the runs). usable lists the faults
// viewchecks.h names. A shape whose first run takes more than --once-over ms runs once.
//
// A downloads shape makes its downloads one after the other through the message centre and
// the notification centre, as the application joins them, with the cards' column shown:
//
//   downloads <shape> stall_ms <longest the GUI thread was held, median of the runs> rss_mb
//   <growth over all, the largest> log_lines <per download> log_bytes <per download>
//   settings_bytes <the file after the last> delivered <messages> cards <in the centre at
//   the end> force_closed <"ForceClosed" events> runs <n>
//
// The log's bytes are its records' texts with their level ("info: "): the application's log
// file adds the time and the class to each; log figures are the means of the downloads.
//
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/bench/feedviews/feed_views_bench [--runs 3]
//       [--shape <name>]
//
// Measure with the colour emoji font installed (fonts-noto-color-emoji): the first line says
// whether it is. The permanent messages count as shown through the settings of a folder of
// the bench's own. --unbounded also hands a card the title and content as the feed holds
// them, as the application did before texts were bounded (the 1 MiB texts then take minutes).
#include "application/quill/familyqml.h"
#include "base/clock.h"
#include "base/notifylist.h"
#include "feedback/messagecenter.h"
#include "feedshapes.h"
#include "gui/notification/alertplayer.h"
#include "gui/notification/eventsink.h"
#include "gui/notification/remotemessage.h"
#include "gui/notification/usernotificationcenter.h"
#include "softwareupdate/appcast.h"
#include "softwareupdate/updateview.h"
#include "tests/boost_log_capture.h"
#include "viewchecks.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSettings>
#include <QTemporaryDir>
#include <QWindow>

#include <boost/log/core.hpp>
#include <boost/log/sinks/basic_sink_backend.hpp>
#include <boost/log/sinks/sync_frontend.hpp>
#include <boost/make_shared.hpp>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace {

using namespace FeedBench;
using Notification::ViewModel::UserNotificationCenter;

struct Measure
{
    double ms = 0;
    double readMs = 0;
    double rssMb = 0;
    QStringList faults;
};

double residentMegabytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine()) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024;
    }
    return 0;
}

// Takes every record and writes nothing.
class NullBackend
    : public boost::log::sinks::basic_sink_backend<boost::log::sinks::concurrent_feeding>
{
public:
    void consume(const boost::log::record_view &) { }
};

class SilentPlayer : public Notification::AlertPlayer
{
public:
    void play(const QString &) override { }
};

// Serves one body for every address, as the local server of the application run does.
class FeedFetcher : public Feedback::Fetcher
{
public:
    explicit FeedFetcher(QByteArray body)
        : mBody(body.toStdString())
    { }

    Feedback::FetchResult get(const std::string &, std::size_t limit, std::string &body) override
    {
        if (mBody.size() > limit)
            return Feedback::FetchResult::TooLarge;
        body = mBody;
        return Feedback::FetchResult::Fetched;
    }

private:
    const std::string mBody;
};

// Serves the body set last, for every address.
class ChangingFetcher : public Feedback::Fetcher
{
public:
    void set(const QByteArray &body)
    {
        const std::lock_guard<std::mutex> lock(mMutex);
        mBody = body.toStdString();
    }

    Feedback::FetchResult get(const std::string &, std::size_t limit, std::string &body) override
    {
        const std::lock_guard<std::mutex> lock(mMutex);
        if (mBody.size() > limit)
            return Feedback::FetchResult::TooLarge;
        body = mBody;
        return Feedback::FetchResult::Fetched;
    }

private:
    std::mutex mMutex;
    std::string mBody; // guarded by mMutex
};

// As the main window's view model hands a delivered message to the notification centre.
Notification::RemoteMessage remoteMessage(const Feedback::Message &message)
{
    Notification::RemoteMessage remote{
        message.id, message.title, message.content, message.permanent, {}};
    for (const Feedback::MessageAction &action : message.actions)
        remote.actions << Notification::RemoteMessageAction{action.title, action.url};
    return remote;
}

void showExposed(QWindow &window)
{
    window.show();
    while (!window.isExposed())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

void seedShown(const CardShape &shape)
{
    QSettings settings;
    settings.remove(QStringLiteral("MessageCenter"));
    for (int i = 0; i < shape.permanent; ++i)
        settings.setValue(Feedback::messageFlagKey(permanentId(i)), true);
    settings.sync();
}

// The cards' column of the main window over `center`: 16 pixels from its right edge, 14 above
// its bottom.
struct CardsWindow
{
    CardsWindow(QQmlEngine &engine, UserNotificationCenter *center)
    {
        window.resize(550, 750);
        QQmlComponent component(&engine);
        component.setData("import vantel.notification 1.0\nimport vantel.quill 1.0\n"
                          "UserNotificationCenter { width: 348; defaultNotificationWidth: 348\n"
                          "    delegate: UserNotificationView {} }",
                          QUrl());
        column.reset(qobject_cast<QQuickItem *>(component.createWithInitialProperties(
            {{QStringLiteral("viewModel"), QVariant::fromValue<QObject *>(center)}})));
        if (!column)
            qFatal("cards: %s", qPrintable(component.errorString()));
        column->setParentItem(window.contentItem());
        column->setX(550 - 16 - 348);
        column->setHeight(750 - 14);
        showExposed(window);
        window.grabWindow();
    }

    QQuickWindow window;
    std::unique_ptr<QQuickItem> column;
};

Measure runCards(QQmlEngine &engine, const CardShape &shape, const QByteArray &feed)
{
    seedShown(shape);
    const QSharedPointer<UserNotificationCenter> center = UserNotificationCenter::create(
        Base::Clock::steady(), std::make_shared<SilentPlayer>());
    Feedback::MessageCenter messages(std::make_shared<FeedFetcher>(feed),
                                     {QStringLiteral("feed"), QStringLiteral("Quill Sonvex"),
                                      QStringLiteral("1.0.0.0"), QStringLiteral("ubuntu-64"), 1});
    QObject::connect(
        &messages, &Feedback::MessageCenter::messageReceived, center.data(),
        [&](const Feedback::Message &message) { center->showMessage(remoteMessage(message)); });

    CardsWindow cards(engine, center.data());

    Measure measure;
    const double rssBefore = residentMegabytes();
    QElapsedTimer timer;
    timer.start();
    messages.reload();
    // The centre arms its timer again once it has delivered what the download brought.
    while (messages.pendingDelay() < 0)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    cards.window.grabWindow();
    measure.ms = timer.nsecsElapsed() / 1e6;
    measure.rssMb = residentMegabytes() - rssBefore;
    measure.faults = cardFaults(cards.window, cards.column.get());
    return measure;
}

struct DownloadsMeasure
{
    double stallMs = 0;
    double rssMb = 0;
    double logLines = 0;
    double logBytes = 0;
    qint64 settingsBytes = 0;
    int delivered = 0;
    int cards = 0;
    int forceClosed = 0;
};

DownloadsMeasure runDownloads(QQmlEngine &engine, const DownloadShape &shape)
{
    {
        QSettings settings;
        settings.remove(QStringLiteral("MessageCenter"));
        for (const QString &id : shape.shownBefore)
            settings.setValue(Feedback::messageFlagKey(id), true);
    }
    const QSharedPointer<UserNotificationCenter> center = UserNotificationCenter::create(
        Base::Clock::steady(), std::make_shared<SilentPlayer>());
    int forceClosed = 0;
    Notification::EventSink sink;
    sink.event = [&forceClosed](const QString &action, const QString &label) {
        if (action == QLatin1String("Close") && label.contains(QLatin1String("|ForceClosed|")))
            ++forceClosed;
    };
    center->setEventSink(sink);
    const auto fetcher = std::make_shared<ChangingFetcher>();
    Feedback::MessageCenter messages(fetcher,
                                     {QStringLiteral("feed"), QStringLiteral("Quill Sonvex"),
                                      QStringLiteral("1.0.0.0"), QStringLiteral("ubuntu-64"), 1});
    int delivered = 0;
    QObject::connect(&messages, &Feedback::MessageCenter::messageReceived, center.data(),
                     [&](const Feedback::Message &message) {
                         ++delivered;
                         center->showMessage(remoteMessage(message));
                     });
    messages.setAcceptance([&center](const Feedback::Message &message) {
        return center->hasRoomForMessage(message.id);
    });
    CardsWindow cards(engine, center.data());

    const double rssBefore = residentMegabytes();
    double stallMs = 0;
    qint64 logLines = 0;
    qint64 logBytes = 0;
    QElapsedTimer timer;
    for (int i = 0; i < shape.downloads; ++i) {
        fetcher->set(shape.feed(i));
        vantel::testing_support::captured_log log;
        messages.reload();
        // Each turn of the event loop is as long as the GUI thread was held by what it ran.
        while (messages.pendingDelay() < 0) {
            timer.start();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            stallMs = std::max(stallMs, timer.nsecsElapsed() / 1e6);
        }
        timer.start();
        cards.window.grabWindow();
        stallMs = std::max(stallMs, timer.nsecsElapsed() / 1e6);
        const std::string text = log.text();
        logBytes += qint64(text.size());
        logLines += std::count(text.begin(), text.end(), '\n');
    }
    DownloadsMeasure measure;
    measure.stallMs = stallMs;
    measure.rssMb = residentMegabytes() - rssBefore;
    measure.logLines = double(logLines) / shape.downloads;
    measure.logBytes = double(logBytes) / shape.downloads;
    QSettings settings;
    settings.sync();
    measure.settingsBytes = QFileInfo(settings.fileName()).size();
    measure.delivered = delivered;
    measure.cards = center->notificationList()->count();
    measure.forceClosed = forceClosed;
    return measure;
}

Measure runOffer(const QByteArray &feed)
{
    Measure measure;
    QElapsedTimer timer;
    timer.start();
    const SoftwareUpdate::AppcastOutcome read = SoftwareUpdate::readAppcast(
        feed, {QStringLiteral("2.0.3.0"), QStringLiteral("ubuntu-64"), false, {}, {}});
    measure.readMs = timer.nsecsElapsed() / 1e6;
    if (read.kind != SoftwareUpdate::AppcastOutcome::Offer) {
        measure.faults << QStringLiteral("no-offer");
        return measure;
    }
    const double rssBefore = residentMegabytes();
    timer.restart();
    SoftwareUpdate::UpdateView view(QStringLiteral("Quill Sonvex"), QStringLiteral("2.0.3.0"),
                                    read.patch);
    view.show();
    while (!view.windowHandle() || !view.windowHandle()->isExposed())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    view.grab();
    measure.ms = timer.nsecsElapsed() / 1e6;
    measure.rssMb = residentMegabytes() - rssBefore;
    measure.faults = offerFaults(view);
    return measure;
}

// One card given the texts as the feed holds them, as the application did before texts were
// bounded: from handing them over to the first frame.
Measure runUnboundedCard(QQmlEngine &engine, const CardShape &shape)
{
    QQuickWindow window;
    window.resize(400, 700);
    QQmlComponent component(&engine);
    component.setData("import vantel.quill 1.0\nUserNotificationView { width: 348 }", QUrl());
    std::unique_ptr<QQuickItem> card(qobject_cast<QQuickItem *>(component.create()));
    if (!card)
        qFatal("card: %s", qPrintable(component.errorString()));
    card->setParentItem(window.contentItem());
    showExposed(window);
    window.grabWindow();

    Measure measure;
    QElapsedTimer timer;
    timer.start();
    card->setProperty("title", shape.title);
    card->setProperty("description", shape.content);
    window.grabWindow();
    measure.ms = timer.nsecsElapsed() / 1e6;
    measure.faults = cardFaults(window, card.get());
    return measure;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void report(const char *view, const QByteArray &shape, const std::function<Measure()> &run,
            int runs, double onceOverMs)
{
    std::vector<Measure> measures{run()};
    if (measures.front().ms + measures.front().readMs <= onceOverMs) {
        while (int(measures.size()) < runs)
            measures.push_back(run());
    }
    std::vector<double> ms;
    std::vector<double> readMs;
    for (const Measure &measure : measures) {
        ms.push_back(measure.ms);
        readMs.push_back(measure.readMs);
    }
    // A later run reuses what the first freed: the largest growth is the one to quote.
    double rssMb = 0;
    for (const Measure &measure : measures)
        rssMb = std::max(rssMb, measure.rssMb);
    const QStringList &faults = measures.back().faults;
    std::printf("%s %s ms %.1f read_ms %.1f rss_mb %.1f runs %d usable %s\n", view,
                shape.constData(), median(ms), median(readMs), rssMb, int(measures.size()),
                faults.isEmpty() ? "yes" : qPrintable("no:" + faults.join(',')));
    std::fflush(stdout);
}

// The median stall of the runs, the largest growth; the other figures are the same in each.
void reportDownloads(QQmlEngine &engine, const DownloadShape &shape, int runs)
{
    std::vector<double> stalls;
    DownloadsMeasure last;
    double rssMb = 0;
    for (int run = 0; run < runs; ++run) {
        last = runDownloads(engine, shape);
        stalls.push_back(last.stallMs);
        rssMb = std::max(rssMb, last.rssMb);
    }
    std::printf("downloads %s stall_ms %.1f rss_mb %.1f log_lines %.1f log_bytes %.0f "
                "settings_bytes %lld delivered %d cards %d force_closed %d runs %d\n",
                shape.name.constData(), median(stalls), rssMb, last.logLines, last.logBytes,
                last.settingsBytes, last.delivered, last.cards, last.forceClosed, runs);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    // Polish, layout and the frame on this thread, one after the other.
    qputenv("QSG_RENDER_LOOP", "basic");
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({"runs", "runs of each shape (median)", "n", "3"});
    parser.addOption(
        {"once-over", "a shape whose first run takes longer runs once", "ms", "10000"});
    parser.addOption({"shape", "only the shapes of this name", "name"});
    parser.addOption({"unbounded", "also a card with the texts as the feed holds them"});
    parser.process(app);
    const int runs = std::max(1, parser.value("runs").toInt());
    // The feed services' records would go to the console between the figures: they go to a
    // sink that drops them, and a downloads shape counts them.
    boost::log::core::get()->add_sink(
        boost::make_shared<boost::log::sinks::synchronous_sink<NullBackend>>());
    const double onceOverMs = parser.value("once-over").toDouble();

    // The delivered flags go to a settings folder of the bench's own, gone at its end.
    QTemporaryDir settingsFolder;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsFolder.path());
    QCoreApplication::setOrganizationName(QStringLiteral("feed-views-bench"));

    const bool colourEmoji = QFontDatabase().families().contains(
        QStringLiteral("Noto Color Emoji"));
    std::printf("# colour emoji font: %s\n", colourEmoji ? "Noto Color Emoji" : "none");

    Quill::Qml::initFamilyQml();
    QQmlEngine engine;
    for (const QString &path : Gui::Qml::importPaths())
        engine.addImportPath(path);
    QQmlComponent theme(&engine);
    theme.setData("import vantel.gui.orvik 1.0\nTheme {}", QUrl());
    std::unique_ptr<QObject> themeObject(theme.create());
    if (!themeObject)
        qFatal("theme: %s", qPrintable(theme.errorString()));
    engine.rootContext()->setContextProperty(QStringLiteral("themeContext"), themeObject.get());

    // Fonts, glyph caches and the QML types load with the first view: not a shape's time.
    const std::vector<CardShape> cards = cardShapes();
    const std::vector<OfferShape> offers = offerShapes();
    (void)runCards(engine, cards.back(), messagesFeed(cards.back()));
    (void)runOffer(appcastFeed(offers.back()));

    const auto chosen = [&](const QByteArray &name) {
        return !parser.isSet("shape") || parser.value("shape") == QLatin1String(name);
    };
    for (const CardShape &shape : cards) {
        if (!chosen(shape.name))
            continue;
        const QByteArray feed = messagesFeed(shape);
        report(
            "card", shape.name, [&] { return runCards(engine, shape, feed); }, runs, onceOverMs);
        if (parser.isSet("unbounded"))
            report(
                "card-unbounded", shape.name, [&] { return runUnboundedCard(engine, shape); }, 1,
                onceOverMs);
    }
    for (const DownloadShape &shape : downloadShapes()) {
        if (chosen(shape.name))
            reportDownloads(engine, shape, runs);
    }
    for (const OfferShape &shape : offers) {
        if (!chosen(shape.name))
            continue;
        const QByteArray feed = appcastFeed(shape);
        report(
            "offer", shape.name, [&] { return runOffer(feed); }, runs, onceOverMs);
    }
    return 0;
}
