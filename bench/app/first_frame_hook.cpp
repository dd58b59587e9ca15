// Preloaded into a Qt Quick program (LD_PRELOAD) to time its start the way a user sees it:
// at the first frame any Qt Quick window swaps, it writes one line and quits the program.
// The same hook runs in the reference and in our application, so neither side is built
// differently for the measurement, and nothing here is part of the shipped program.
//
//   BENCH_T0_NS    CLOCK_REALTIME in nanoseconds taken just before the program was started
//   BENCH_RESULT   file the line is appended to: "<ms from T0 to the first frame> <VmHWM kB>"
//
// Without BENCH_RESULT the hook does nothing.
#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

std::atomic<bool> gDone{false};

qint64 nowNs()
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// Peak resident set size so far, in kB; -1 when /proc cannot tell.
long peakRssKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine()) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

void recordFirstFrame()
{
    // Runs on the render thread with the threaded render loop.
    if (gDone.exchange(true))
        return;
    const qint64 now = nowNs();
    const qint64 t0 = qEnvironmentVariable("BENCH_T0_NS").toLongLong();
    const long rss = peakRssKb();
    if (FILE *out = std::fopen(qPrintable(qEnvironmentVariable("BENCH_RESULT")), "a")) {
        std::fprintf(out, "%.1f %ld\n", t0 > 0 ? double(now - t0) / 1e6 : -1.0, rss);
        std::fclose(out);
    }
    QMetaObject::invokeMethod(
        qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
}

// Watches for the first Qt Quick window as soon as one exists.
class WindowWatcher : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show || event->type() == QEvent::Expose) {
            if (auto *window = qobject_cast<QQuickWindow *>(watched)) {
                if (!window->property("benchHooked").toBool()) {
                    window->setProperty("benchHooked", true);
                    connect(window, &QQuickWindow::frameSwapped, window, &recordFirstFrame,
                            Qt::DirectConnection);
                }
            }
        }
        return false;
    }
};

void installHook()
{
    if (qEnvironmentVariableIsEmpty("BENCH_RESULT") || !qobject_cast<QGuiApplication *>(qApp))
        return;
    qApp->installEventFilter(new WindowWatcher(qApp));
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(installHook)
