// One batch of conversions, either added through ViewModel::Main::addItem on an offscreen GUI
// thread (no QML) the way the window adds dropped files, or handed straight to
// vantel::media::convert_video_to_audio with the options the view model would build. Both
// run on the same converter pool inside an offscreen QGuiApplication, so the difference is
// the view model's and not Qt's; the caller times the process.
//
//   batch_bench main|sdk <output folder> <input>...
//
// "main" also writes the longest stall of the GUI thread, in milliseconds, to
// "<output folder>/stall_ms": the largest gap between two ticks of a 5 ms heartbeat timer,
// less the 5 ms, from the first addItem to the last item's end.
// Exits 1 when a conversion does not finish.
#include "application/mainviewmodel.h"
#include "application/mediaitem.h"
#include "application/outputsettings.h"
#include "base/notifylist.h"
#include "ffmpeg/convert/convert_video_to_audio.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTimer>

#include <boost/log/core.hpp>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr auto format = ViewModel::OutputFormat::MP3Format;
constexpr auto quality = ViewModel::OutputFormat::HighQuality;
constexpr int heartbeatMs = 5;

// Longest gap between heartbeats on the thread that runs the event loop.
class Heartbeat
{
public:
    Heartbeat()
    {
        mTimer.setTimerType(Qt::PreciseTimer);
        mTimer.setInterval(heartbeatMs);
        QObject::connect(&mTimer, &QTimer::timeout, [this] {
            const qint64 now = mClock.nsecsElapsed();
            mLongest = std::max(mLongest, now - mLast);
            mLast = now;
        });
        mClock.start();
        mLast = mClock.nsecsElapsed();
        mTimer.start();
    }

    [[nodiscard]] double stallMs() const
    {
        return std::max(0.0, double(mLongest) / 1e6 - heartbeatMs);
    }

private:
    QTimer mTimer;
    QElapsedTimer mClock;
    qint64 mLast = 0;
    qint64 mLongest = 0;
};

int runThroughMain(const QString &folder, const QStringList &inputs)
{
    const ViewModel::OutputSettings output{folder, format, quality};
    ViewModel::Main main(nullptr, nullptr, [output] { return output; });

    int failed = 0;
    Heartbeat heartbeat;
    QObject::connect(&main, &ViewModel::Main::convertCountChanged, &main, [&] {
        if (main.convertCount() != 0)
            return;
        for (const auto &object : *main.mediaList()) {
            const auto *item = qobject_cast<ViewModel::MediaItem *>(object.data());
            failed += !item || item->state() != ViewModel::MediaItem::DoneState;
        }
        QCoreApplication::exit(failed == 0 ? 0 : 1);
    });
    // The window adds a dropped selection from one event, the last file marked as such.
    QTimer::singleShot(0, &main, [&] {
        for (int i = 0; i < inputs.size(); ++i)
            main.addItem(inputs.at(i), i + 1 == inputs.size());
    });
    const int result = QCoreApplication::exec();

    QFile stall(QDir(folder).filePath(QStringLiteral("stall_ms")));
    if (stall.open(QIODevice::WriteOnly | QIODevice::Truncate))
        stall.write(QByteArray::number(heartbeat.stallMs(), 'f', 1) + '\n');
    return result;
}

int runThroughSdk(const QString &folder, const QStringList &inputs)
{
    std::mutex mutex;
    std::condition_variable ended;
    int remaining = inputs.size();
    int failed = 0;
    std::vector<boost::shared_ptr<vantel::Controller>> controllers;
    for (const QString &input : inputs) {
        const auto request = ViewModel::converterRequest(format, quality);
        const QString output =
            QDir(folder).filePath(QFileInfo(input).completeBaseName() + request.extension);
        controllers.push_back(vantel::media::convert_video_to_audio(
            input.toStdString(), output.toStdString(),
            [&](vantel::media::remux::State state, double) {
                if (state != vantel::media::remux::done && state != vantel::media::remux::canceled
                    && state != vantel::media::remux::failed)
                    return;
                std::lock_guard<std::mutex> lock(mutex);
                failed += state != vantel::media::remux::done;
                --remaining;
                ended.notify_all();
            },
            request.options, true, nullptr));
    }
    std::unique_lock<std::mutex> lock(mutex);
    ended.wait(lock, [&] { return remaining == 0; });
    return failed == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s main|sdk <output folder> <input>...\n", argv[0]);
        return 2;
    }
    // Both sides alike: no log records.
    boost::log::core::get()->set_logging_enabled(false);
    const std::string mode = argv[1];
    const QString folder = QString::fromLocal8Bit(argv[2]);
    QStringList inputs;
    for (int i = 3; i < argc; ++i)
        inputs << QString::fromLocal8Bit(argv[i]);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("QuillsoftBench"));
    QCoreApplication::setApplicationName(QStringLiteral("BatchBench"));
    if (mode == "main")
        return runThroughMain(folder, inputs);
    if (mode == "sdk")
        return runThroughSdk(folder, inputs);
    std::fprintf(stderr, "unknown mode %s\n", mode.c_str());
    return 2;
}
