#pragma once

#include <condition_variable>
#include <mutex>

#include "feedback/fetcher.h"
#include "feedback/hitsender.h"
#include "feedback/links.h"


#include <QList>
#include <QObject>
#include <QStringList>
#include <QUrl>

#include <map>
#include <string>
#include <vector>

namespace FeedbackTesting {

// A catalogue on 127.0.0.1; the getters with tracking items go through the installed
// UrlParams, as the product's catalogue does.
class TestLinks : public Feedback::Links
{
public:
    QString appcastUrl() const override;
    QString supportMailUrl() const override;
    QString siteUrl() const override;
    QString plainSiteUrl() const override;
    QString storeUrl() const override;
    QString helpCenterUrl() const override;
    QString thanksPageUrl() const override;
    QString feedbackUrl() const override;
    QString facebookUrl() const override;
    QString messagesUrl() const override;
    QString twitterUrl() const override;
    QString youtubeUrl() const override;
    QString redditUrl() const override;
    QString siteRootAltUrl() const override;
    QString siteRootUrl() const override;
    QString brandName() const override;
    QString crashReportUrl() const override;
    QString crashSettingsUrl() const override;
};

// Installs TestLinks and UrlParams("sonvex", "de").
void installTestLinks();

// Waits until the feedback jobs are done: those on Qt's global pool, then the pictures' decodes
// they handed to the detached pool. False when either took longer than `timeoutMs`.
bool waitForFeedJobs(int timeoutMs);

// Catches what QDesktopServices::openUrl would hand to the desktop, per scheme, while it
// lives. A scheme it does not catch goes to the platform (offscreen: nothing opens).
class PageCatcher : public QObject
{
    Q_OBJECT
public:
    explicit PageCatcher(const QStringList &schemes = {"http", "https"});
    ~PageCatcher() override;

    QList<QUrl> pages;

public slots:
    void open(const QUrl &url);

private:
    QStringList mSchemes;
};

// Keeps every hit Analytics hands over, from any thread: the collector's log, without the
// HTTP part.
class RecordingSender : public Feedback::HitSender
{
public:
    void send(const Feedback::HitRequest &request) override;
    [[nodiscard]] QList<Feedback::HitRequest> requests() const;
    // Each hit's query as a key list / key-to-value list, values decoded.
    [[nodiscard]] QList<QList<QPair<QString, QString>>> queries() const;

private:
    mutable std::mutex mMutex;
    QList<Feedback::HitRequest> mRequests; // guarded by mMutex
};

// Answers the services' GETs from a table of bodies, from any thread, and notes every
// address asked for: the served files without the HTTP part. An address that is not served
// fails; a body above the limit is too large. Requests for a held address wait until
// release().
class ServedFiles : public Feedback::Fetcher
{
public:
    void serve(const std::string &url, std::string body);
    void hold(const std::string &url);
    void release();
    Feedback::FetchResult get(const std::string &url, std::size_t limit,
                              std::string &body) override;
    [[nodiscard]] int requestsFor(const std::string &url) const;
    [[nodiscard]] int requestCount() const;

private:
    // Standard types: ThreadSanitizer sees their ordering, not that of Qt's.
    mutable std::mutex mMutex;
    std::condition_variable mReleased;
    std::map<std::string, std::string> mBodies; // guarded by mMutex
    std::vector<std::string> mRequested;        // guarded by mMutex
    std::string mHeld;                          // guarded by mMutex
};

// A PNG of the given size, as bytes.
[[nodiscard]] std::string pngBytes(int width, int height);

// The megabytes of `field` ("VmRSS:", "VmHWM:") in /proc/self/status, 0 when unknown.
[[nodiscard]] double statusMegabytes(const QByteArray &field);
// The process's peak resident memory starts again from what it holds now; false when the
// kernel does not offer it.
[[nodiscard]] bool resetPeakMemory();
// A bound of `megabytes` on what a decode adds to the peak, as a build without
// ThreadSanitizer counts it: ThreadSanitizer keeps shadow memory of what an intercepted call
// such as memset writes, so that a decoder's zeroed 31 MiB buffer comes to 108 MB.
[[nodiscard]] double peakBoundMegabytes(double megabytes);

} // namespace FeedbackTesting
