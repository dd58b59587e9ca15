// The application's view models measured without a window (QT_QPA_PLATFORM=offscreen);
// run by hand with run_app_bench.sh, which isolates HOME and the XDG folders.
//
//   app_bench make-list <count> <output file> <thumbnail>...
//       writes a saved list of <count> finished items, each naming its own link to <output
//       file> and carrying one of the thumbnails (images, used in turn), where the
//       application's list is looked for
//   app_bench accept-agreement
//       stores the end-user agreement as accepted, as a user's first start would
//   app_bench restore
//       constructs the main view model, which restores that list; prints
//       "restore_ms <ms until the list has arrived> items <n> rss_kb <VmRSS after>
//       constructed_ms <ms the GUI thread spent constructing>"
//   app_bench batch <rounds> <output folder> <clip>...
//       each round adds every clip, waits until each item has finished or failed, then clears
//       the list, or removes the added items when a saved list was restored (deleting the
//       outputs); a heartbeat timer on the GUI thread records the
//       longest gap between its ticks (and the most CPU time the thread spent in one), and
//       the slowest event the thread delivered. Prints per round "round <n> wall_ms <ms>
//       max_gap_ms <ms> max_busy_ms <ms> failed <n> rss_kb <VmRSS after the clear>
//       trimmed_rss_kb <the same after malloc_trim> restored <n> add_ms <ms the adds took>
//       slowest_event_ms <ms> <event type> to <receiver class>", after a first line
//       "idle max_gap_ms <ms> max_busy_ms <ms>" of the heartbeat alone for three seconds
//
// --org and --app name the settings and data folders (the application's own names to feed
// its start-up; a bench name otherwise).
#include "application/app/agreement.h"
#include "application/convertedlist/convertedlist.h"
#include "application/mainviewmodel.h"
#include "base/notifylist.h"
#include "base/transform.h"
#include "ffmpeg/convert/convert_video_to_audio.h"

#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPixmap>
#include <QSaveFile>
#include <QSettings>
#include <QThread>
#include <QTimer>
#include <QXmlStreamWriter>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>

#include <malloc.h>

using ViewModel::Main;
using ViewModel::MediaItem;
using ViewModel::OutputSettings;
using ViewModel::OutputFormat;

namespace {

constexpr int HeartbeatMs = 1;
constexpr int BatchTimeoutMs = 600000;
constexpr int IdleMs = 3000;

// VmRSS, or VmHWM for the peak, in kB; -1 when /proc cannot tell.
long statusKb(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine()) {
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

int makeList(int count, const QString &output, const QStringList &thumbnails)
{
    QStringList encoded;
    for (const auto &path : thumbnails) {
        const QPixmap pixmap(path);
        if (pixmap.isNull()) {
            std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
            return 1;
        }
        encoded << Base::Transform::pixmapToBase64(pixmap);
    }
    if (encoded.isEmpty() || !QFileInfo(output).isFile())
        return 2;
    const QString folder = ViewModel::ConvertedList::dataFolder();
    const QString outputs = folder + QStringLiteral("/outputs");
    if (folder.isEmpty() || !QDir().mkpath(outputs))
        return 1;

    const QString listPath = folder + QStringLiteral("/bench-list.xml");
    QSaveFile file(listPath);
    if (!file.open(QIODevice::WriteOnly))
        return 1;
    QXmlStreamWriter xml(&file);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("Items"));
    for (int i = 0; i < count; ++i) {
        const QString name = QStringLiteral("Clip %1").arg(i, 4, 10, QLatin1Char('0'));
        const QString link = outputs + QLatin1Char('/') + name + QStringLiteral(".mp3");
        if (!QFileInfo::exists(link) && !QFile::link(QFileInfo(output).absoluteFilePath(), link))
            return 1;
        xml.writeStartElement(QStringLiteral("Item"));
        xml.writeAttribute(QStringLiteral("thumbnail"), encoded.at(i % encoded.size()));
        xml.writeAttribute(QStringLiteral("title"), name);
        xml.writeAttribute(QStringLiteral("outputPath"), link);
        xml.writeAttribute(QStringLiteral("duration"), QString::number(60000 + i));
        xml.writeAttribute(QStringLiteral("quality"), QStringLiteral("MP3"));
        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeEndDocument();
    if (!file.commit())
        return 1;
    QSettings().setValue(QLatin1String(ViewModel::ConvertedList::settingsKey), listPath);
    std::printf("list %s items %d bytes %lld\n", qPrintable(listPath), count,
                QFileInfo(listPath).size());
    return 0;
}

int acceptAgreement()
{
    QSettings settings;
    settings.setValue(Agreement::acceptanceKey(QStringLiteral("eula"), 1), true);
    settings.sync();
    return settings.status() == QSettings::NoError ? 0 : 1;
}

// Until the restored list has arrived: it is read on a worker thread and joins the list
// through the event loop.
void waitForRestore(Main &main)
{
    if (!main.restoring())
        return;
    QEventLoop loop;
    QObject::connect(&main, &Main::restoringChanged, &loop, &QEventLoop::quit);
    loop.exec();
}

int restore()
{
    QElapsedTimer timer;
    timer.start();
    Main main(nullptr, nullptr, [] { return OutputSettings{}; });
    const double constructed = double(timer.nsecsElapsed()) / 1e6;
    waitForRestore(main);
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    std::printf("restore_ms %.1f items %d rss_kb %ld constructed_ms %.1f\n", ms,
                main.mediaList()->count(), statusKb("VmRSS:"), constructed);
    return 0;
}

qint64 threadCpuNs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// Times each event the GUI thread delivers at the top level, so that a long gap can be
// pinned on the receiver that held the thread.
class BenchApplication : public QGuiApplication
{
public:
    using QGuiApplication::QGuiApplication;

    bool notify(QObject *receiver, QEvent *event) override
    {
        if (mDepth > 0 || QThread::currentThread() != thread())
            return QGuiApplication::notify(receiver, event);
        // Read now: a deferred delete destroys the receiver during the call.
        const char *className = receiver->metaObject()->className();
        const int type = int(event->type());
        ++mDepth;
        QElapsedTimer timer;
        timer.start();
        const bool result = QGuiApplication::notify(receiver, event);
        const qint64 ns = timer.nsecsElapsed();
        --mDepth;
        if (ns > mSlowestNs) {
            mSlowestNs = ns;
            mSlowest = QStringLiteral("%1 to %2").arg(type).arg(QString::fromLatin1(className));
        }
        return result;
    }

    // The slowest event since the last call, as "<ms> <event type> to <class>".
    QString takeSlowest()
    {
        const QString text =
            QStringLiteral("%1 %2").arg(double(mSlowestNs) / 1e6, 0, 'f', 1).arg(mSlowest);
        mSlowestNs = 0;
        mSlowest = QStringLiteral("none");
        return text;
    }

private:
    int mDepth = 0;
    qint64 mSlowestNs = 0;
    QString mSlowest = QStringLiteral("none");
};

// The longest time between two ticks of a timer on this thread; each tick also asks `done`.
class Heartbeat : public QObject
{
public:
    explicit Heartbeat(std::function<bool()> done)
        : mDone(std::move(done))
    {
        mTimer.setTimerType(Qt::PreciseTimer);
        mTimer.setInterval(HeartbeatMs);
        connect(&mTimer, &QTimer::timeout, this, &Heartbeat::tick);
    }

    // Runs the event loop until `done` answers true or the timeout passes; false on timeout.
    bool run(int timeoutMs)
    {
        mMaxGapNs = 0;
        mMaxBusyNs = 0;
        mClock.start();
        mLast = 0;
        mLastCpu = threadCpuNs();
        mTimer.start();
        QTimer::singleShot(timeoutMs, &mLoop, [this] { mLoop.exit(1); });
        const bool ok = mLoop.exec() == 0;
        mTimer.stop();
        return ok;
    }

    [[nodiscard]] double maxGapMs() const { return double(mMaxGapNs) / 1e6; }
    // The most CPU time the thread spent between two ticks: a gap the machine's load made
    // longer than our own work shows here at its true size.
    [[nodiscard]] double maxBusyMs() const { return double(mMaxBusyNs) / 1e6; }

private:
    void tick()
    {
        const qint64 now = mClock.nsecsElapsed();
        const qint64 cpu = threadCpuNs();
        mMaxGapNs = qMax(mMaxGapNs, now - mLast);
        mMaxBusyNs = qMax(mMaxBusyNs, cpu - mLastCpu);
        mLast = now;
        mLastCpu = cpu;
        if (mDone())
            mLoop.exit(0);
    }

    std::function<bool()> mDone;
    QTimer mTimer;
    QEventLoop mLoop;
    QElapsedTimer mClock;
    qint64 mLast = 0;
    qint64 mLastCpu = 0;
    qint64 mMaxGapNs = 0;
    qint64 mMaxBusyNs = 0;
};

bool isFinal(MediaItem::State state)
{
    return state == MediaItem::DoneState || state == MediaItem::ErrorState;
}

int batch(BenchApplication &app, int rounds, const QString &outputFolder, const QStringList &clips)
{
    QDir().mkpath(outputFolder);
    const OutputSettings settings{outputFolder, OutputFormat::MP3Format,
                                  OutputFormat::OriginalQuality};
    Main main(nullptr, nullptr, [settings] { return settings; });
    waitForRestore(main);
    const int restored = main.mediaList()->count();
    // The floor: the same heartbeat with nothing to do, on the machine as loaded as it is.
    {
        Heartbeat idle([] { return false; });
        (void)idle.run(IdleMs);
        std::printf("idle max_gap_ms %.1f max_busy_ms %.1f\n", idle.maxGapMs(), idle.maxBusyMs());
    }
    int worst = 0;
    for (int round = 1; round <= rounds; ++round) {
        QList<QSharedPointer<MediaItem>> added;
        qint64 addNs = 0;
        QElapsedTimer wall;
        wall.start();
        Heartbeat heartbeat([&] {
            if (added.isEmpty()) {
                QElapsedTimer adding;
                adding.start();
                for (const auto &clip : clips)
                    main.addItem(clip);
                addNs = adding.nsecsElapsed();
                for (int i = 0; i < clips.size(); ++i)
                    added << main.mediaList()->at(i).objectCast<MediaItem>();
                return false;
            }
            return std::all_of(added.begin(), added.end(),
                               [](const auto &item) { return isFinal(item->state()); });
        });
        app.takeSlowest();
        if (!heartbeat.run(BatchTimeoutMs)) {
            std::fprintf(stderr, "round %d timed out\n", round);
            return 1;
        }
        const qint64 wallMs = wall.elapsed();
        const QString slowest = app.takeSlowest();
        const int failed = int(std::count_if(added.begin(), added.end(), [](const auto &item) {
            return item->state() != MediaItem::DoneState;
        }));
        worst = qMax(worst, failed);
        // The restored items stay for the next round; without them this is the user's Clear.
        if (restored == 0) {
            main.clearItems(true);
        } else {
            for (const auto &item : added)
                item->deleteItem(true);
        }
        added.clear();
        // Lets deferred deletions and the converter's last reports land before the reading.
        QEventLoop settle;
        QTimer::singleShot(300, &settle, &QEventLoop::quit);
        settle.exec();
        const long rss = statusKb("VmRSS:");
        // Again once the allocator has handed its free pages back: growth that stays is held
        // by live objects, growth that goes was the allocator's slack.
        malloc_trim(0);
        std::printf("round %d wall_ms %lld max_gap_ms %.1f max_busy_ms %.1f failed %d rss_kb %ld "
                    "trimmed_rss_kb %ld restored %d add_ms %.1f slowest_event_ms %s\n",
                    round, wallMs, heartbeat.maxGapMs(), heartbeat.maxBusyMs(), failed, rss,
                    statusKb("VmRSS:"), restored, double(addNs) / 1e6, qPrintable(slowest));
        std::fflush(stdout);
    }
    vantel::media::shutdown_converter();
    return worst == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    BenchApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("org"), QStringLiteral("Organization name."),
                      QStringLiteral("name"), QStringLiteral("QuillsoftBench")});
    parser.addOption({QStringLiteral("app"), QStringLiteral("Application name."),
                      QStringLiteral("name"), QStringLiteral("AppBench")});
    parser.addPositionalArgument(QStringLiteral("mode"),
                                 QStringLiteral("make-list, accept-agreement, restore or batch"));
    parser.process(app);
    QCoreApplication::setOrganizationName(parser.value(QStringLiteral("org")));
    QCoreApplication::setApplicationName(parser.value(QStringLiteral("app")));

    const QStringList args = parser.positionalArguments();
    const QString mode = args.value(0);
    if (mode == QLatin1String("make-list") && args.size() >= 4)
        return makeList(args.at(1).toInt(), args.at(2), args.mid(3));
    if (mode == QLatin1String("accept-agreement"))
        return acceptAgreement();
    if (mode == QLatin1String("restore"))
        return restore();
    if (mode == QLatin1String("batch") && args.size() >= 4)
        return batch(app, args.at(1).toInt(), args.at(2), args.mid(3));
    parser.showHelp(2);
}
