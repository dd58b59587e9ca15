// Preloaded into a Qt Quick program (LD_PRELOAD) to time its start the way a user sees it:
// at the first frame any Qt Quick window swaps, it writes one line and quits the program.
// The same hook runs in the reference and in our application, so neither side is built
// differently for the measurement, and nothing here is part of the shipped program.
//
//   BENCH_T0_NS    CLOCK_REALTIME in nanoseconds taken just before the program was started
//   BENCH_RESULT   file the line is appended to: "<ms from T0 to the first frame> <VmHWM kB>"
//   BENCH_THREADS  optional file a second line goes to: the CPU milliseconds each kind of thread
//                  has run until the first frame, "gui=.. render=.. qml=.. gl=.. other=.."
//
// Without BENCH_RESULT the hook does nothing.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMap>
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

// The kind of a thread: the GUI thread is the process's first; Qt Quick's render and QML
// loader threads carry their names; Mesa's software rasteriser names its threads after the
// program (llvmpipe's workers) or "<program>:disk$N" (its shader cache).
QString threadKind(bool first, const QByteArray &name, const QByteArray &programName)
{
    if (first)
        return QStringLiteral("gui");
    if (name.startsWith("QSGRenderThread"))
        return QStringLiteral("render");
    if (name.startsWith("QQmlThread"))
        return QStringLiteral("qml");
    if (name == programName || name.startsWith("llvmpipe") || name.contains(":disk$"))
        return QStringLiteral("gl");
    return QStringLiteral("other");
}

// CPU time of every thread of this process so far (schedstat: nanoseconds on a CPU), by kind.
void recordThreadSplit()
{
    const QString path = qEnvironmentVariable("BENCH_THREADS");
    if (path.isEmpty())
        return;
    QFile self(QStringLiteral("/proc/self/comm"));
    self.open(QIODevice::ReadOnly);
    const QByteArray programName = self.readAll().trimmed();
    QMap<QString, double> ms{{QStringLiteral("gui"), 0}, {QStringLiteral("render"), 0},
                             {QStringLiteral("qml"), 0}, {QStringLiteral("gl"), 0},
                             {QStringLiteral("other"), 0}};
    const QString tasks = QStringLiteral("/proc/self/task");
    for (const QString &tid : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks + QLatin1Char('/') + tid + QStringLiteral("/comm"));
        QFile schedstat(tasks + QLatin1Char('/') + tid + QStringLiteral("/schedstat"));
        if (!comm.open(QIODevice::ReadOnly) || !schedstat.open(QIODevice::ReadOnly))
            continue;
        const double ns = schedstat.readAll().split(' ').value(0).toDouble();
        const bool first = tid.toLongLong() == QCoreApplication::applicationPid();
        ms[threadKind(first, comm.readAll().trimmed(), programName)] += ns / 1e6;
    }
    if (FILE *out = std::fopen(qPrintable(path), "a")) {
        for (auto it = ms.cbegin(); it != ms.cend(); ++it)
            std::fprintf(out, "%s=%.1f ", qPrintable(it.key()), it.value());
        std::fprintf(out, "\n");
        std::fclose(out);
    }
}

void recordFirstFrame()
{
    // Runs on the render thread with the threaded render loop.
    if (gDone.exchange(true))
        return;
    const qint64 now = nowNs();
    const qint64 t0 = qEnvironmentVariable("BENCH_T0_NS").toLongLong();
    const long rss = peakRssKb();
    recordThreadSplit();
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
