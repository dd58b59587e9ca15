/*
 * Provides the test doubles and helpers the feedback tests share. These are a link catalogue on a
 * local address, a catcher for URLs handed to the desktop, a recorder of analytics hits, an
 * in-memory fetcher that can hold one address until released, and Linux memory probes.
 * installTestLinks must run before any tracked getter, since those getters go through the
 * UrlParams instance it creates. RecordingSender and ServedFiles keep their state behind a mutex,
 * so pool threads may call them while the test reads.
 */
#include "feedbacktesting.h"

#include <QFile>

#include <chrono>

#include "base/dispatch.h"
#include "feedback/urlparams.h"

#include <QBuffer>
#include <QDesktopServices>
#include <QImage>
#include <QThreadPool>
#include <QUrlQuery>

#include <algorithm>

namespace FeedbackTesting {

namespace {

// Every catalogue address except the mail link and the feedback page starts from this base.
const QString site = QStringLiteral("https://127.0.0.1:9");

QString tracked(const QString &url)
{
    // Needs the UrlParams instance that installTestLinks creates, so the tracked getters are only
    // meant to be called after it.
    return Feedback::UrlParams::instance()->addParams(url);
}

} // namespace

QString TestLinks::appcastUrl() const { return site + "/app/appcast/sonvex.xml"; }
QString TestLinks::supportMailUrl() const { return QStringLiteral("mailto:support@quillsoft.test"); }
QString TestLinks::siteUrl() const { return tracked(site); }
QString TestLinks::plainSiteUrl() const { return site; }
QString TestLinks::storeUrl() const { return tracked(site + "/store"); }
QString TestLinks::helpCenterUrl() const { return tracked(site + "/howto/howto-convert-sonvex"); }
QString TestLinks::thanksPageUrl() const { return tracked(site + "/thanks-for-installing"); }
QString TestLinks::feedbackUrl() const { return tracked(QStringLiteral("https://127.0.0.2:9/")); }
QString TestLinks::facebookUrl() const { return site + "/facebook"; }
QString TestLinks::messagesUrl() const { return site + "/app/messages/sonvex.xml"; }
QString TestLinks::twitterUrl() const { return site + "/twitter"; }
QString TestLinks::youtubeUrl() const { return site + "/youtube"; }
QString TestLinks::redditUrl() const { return site + "/reddit"; }
QString TestLinks::siteRootAltUrl() const { return site + "/"; }
QString TestLinks::siteRootUrl() const { return site + "/"; }
QString TestLinks::brandName() const { return QStringLiteral("quillsoft"); }
QString TestLinks::crashReportUrl() const { return site + "/crash?key=test"; }
QString TestLinks::crashSettingsUrl() const { return site + "/app/settings/quillsonvex.crash.json"; }

void installTestLinks()
{
    // UrlParams comes first so that the catalogue's tracked getters find an instance as soon as
    // the catalogue is installed.
    Feedback::UrlParams::create(QStringLiteral("sonvex"), QStringLiteral("de"));
    Feedback::Links::setInstance(std::make_unique<TestLinks>());
}

bool waitForFeedJobs(int timeoutMs)
{
    // The && short-circuits, so detached work is not waited for once the pool times out. Each wait
    // gets the full timeoutMs, so the call can take up to twice that.
    return QThreadPool::globalInstance()->waitForDone(timeoutMs)
        && Base::Dispatch::waitForDetachedWork(timeoutMs);
}

PageCatcher::PageCatcher(const QStringList &schemes)
    : mSchemes(schemes)
{
    // The slot is named as a string and resolved at call time, so open must stay a slot with this
    // signature.
    for (const QString &scheme : mSchemes)
        QDesktopServices::setUrlHandler(scheme, this, "open");
}

PageCatcher::~PageCatcher()
{
    // Each scheme is unregistered so that QDesktopServices never calls into a destroyed catcher.
    for (const QString &scheme : mSchemes)
        QDesktopServices::unsetUrlHandler(scheme);
}

void PageCatcher::open(const QUrl &url)
{
    pages << url;
}

void RecordingSender::send(const Feedback::HitRequest &request)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mRequests << request;
}

QList<Feedback::HitRequest> RecordingSender::requests() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    // Returns a copy taken under the lock, so callers can iterate without holding the mutex while
    // senders keep adding.
    return mRequests;
}

QList<QList<QPair<QString, QString>>> RecordingSender::queries() const
{
    QList<QList<QPair<QString, QString>>> result;
    // Works on one snapshot from requests(). FullyDecoded turns "a%20b" into "a b".
    for (const Feedback::HitRequest &request : requests())
        result << QUrlQuery(QUrl(request.url)).queryItems(QUrl::FullyDecoded);
    return result;
}

void ServedFiles::serve(const std::string &url, std::string body)
{
    std::lock_guard<std::mutex> lock(mMutex);
    // Serving the same address again replaces its body.
    mBodies[url] = std::move(body);
}

void ServedFiles::hold(const std::string &url)
{
    std::lock_guard<std::mutex> lock(mMutex);
    // Only one address is held at a time; a new hold replaces the previous one.
    mHeld = url;
}

void ServedFiles::release()
{
    std::lock_guard<std::mutex> lock(mMutex);
    // The address is cleared before the notify, so woken getters see it empty and leave their wait
    // loop.
    mHeld.clear();
    mReleased.notify_all();
}

Feedback::FetchResult ServedFiles::get(const std::string &url, std::size_t limit, std::string &body)
{
    std::unique_lock<std::mutex> lock(mMutex);
    // The request is recorded before any wait, so requestsFor also counts requests still held.
    mRequested.push_back(url);
    // Bounded, so a test that forgets to release cannot hang the pool at exit.
    for (int waits = 0; !mHeld.empty() && mHeld == url && waits < 100; ++waits)
        mReleased.wait_for(lock, std::chrono::milliseconds(100));
    // Reached after release, or once the 100 waits of 100 ms (about 10 s) run out, in which case a
    // still-held address is answered like any other.
    const auto found = mBodies.find(url);
    if (found == mBodies.end())
        return Feedback::FetchResult::Failed;
    // A body of exactly limit bytes is fetched; limit + 1 is TooLarge. On either failure, body is
    // left as it was.
    if (found->second.size() > limit)
        return Feedback::FetchResult::TooLarge;
    body = found->second;
    return Feedback::FetchResult::Fetched;
}

int ServedFiles::requestsFor(const std::string &url) const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return int(std::count(mRequested.begin(), mRequested.end(), url));
}

int ServedFiles::requestCount() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return int(mRequested.size());
}

std::string pngBytes(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

double statusMegabytes(const QByteArray &field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine()) {
        // With field "VmHWM:" and the line "VmHWM:\t   12345 kB", the rest trims to "12345 kB",
        // the first word is 12345, and 12345 / 1024 gives about 12.06.
        if (line.startsWith(field))
            return line.mid(field.size()).trimmed().split(' ').first().toDouble() / 1024;
    }
    // A field that is not found reads as 0, the same as an unreadable file.
    return 0;
}

bool resetPeakMemory()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    // True only when the file opens and exactly the one byte is written.
    return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
}

#if defined(__SANITIZE_THREAD__)
// GCC announces ThreadSanitizer with this macro, while Clang reports it through __has_feature.
#define FEEDBACK_TESTING_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define FEEDBACK_TESTING_THREAD_SANITIZER 1
#endif
#endif

double peakBoundMegabytes(double megabytes)
{
#ifdef FEEDBACK_TESTING_THREAD_SANITIZER
    // A bound of 31 becomes 124, which leaves room for the 108 MB the shadow memory brings.
    return 4 * megabytes;
#else
    return megabytes;
#endif
}

} // namespace FeedbackTesting
