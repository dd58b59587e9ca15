#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <boost/shared_ptr.hpp>

#include <chrono>
#include <cstdint>
#include <memory>

namespace vantel::http {
class HttpApplicationContext;
class HttpDownloaderImpl;
} // namespace vantel::http

namespace SoftwareUpdate {

// One download of an update archive into a file, through the SDK's downloader on the
// context's IO thread, with the context's time-outs and redirect limit. The bytes go to a
// ".part" file beside the target, renamed to the target only when the whole body arrived;
// every other end (failure, cancel, destruction) removes the part file. A transfer slower than
// the request's rate over its window fails as NetworkFailed. Reports any number of
// `progress` (at most about ten a second, and one at the end), then `finished` exactly once,
// unless it is destroyed first.
// Lives in the GUI thread; all calls and signals are there. The downloader may run on after
// this object is gone: it then only stops and removes its file.
class UpdateDownload : public QObject
{
    Q_OBJECT
public:
    enum Outcome {
        Downloaded = 0,
        Cancelled = 1,
        // The network or the server: refused, time-out, an error status, a cut body.
        NetworkFailed = 2,
        // The file could not be written (disk full, no folder).
        WriteFailed = 3
    };
    Q_ENUM(Outcome)

    // A transfer that brings less than this many bytes a second over a whole window fails: a
    // server that trickles would otherwise hold it for ever.
    static constexpr std::uint64_t defaultSlowRate = 1024;
    static constexpr std::chrono::milliseconds defaultSlowWindow{60000};

    struct Request
    {
        QString url;
        // Its folder must exist; an existing file is replaced only on success.
        QString targetPath;
        // The largest archive accepted; the response is refused beyond it.
        std::uint64_t maxSize = 1ull << 30;
        std::uint64_t slowRate = defaultSlowRate;
        std::chrono::milliseconds slowWindow = defaultSlowWindow;
    };

    // The context must outlive the download's start; it is copied where it is needed.
    UpdateDownload(const Request &request, const vantel::http::HttpApplicationContext &context,
                   QObject *parent = nullptr);
    ~UpdateDownload() override;

    [[nodiscard]] const Request &request() const { return mRequest; }

    // Starts the download; once only. A part file that cannot be created finishes as
    // WriteFailed on a later turn.
    void start();
    // Stops the download; it finishes as Cancelled unless `finished` was already emitted.
    void cancel();

    // What this object and the IO thread's handlers share.
    struct Transfer;

signals:
    // `total` is -1 while the size is unknown.
    void progress(qlonglong received, qlonglong total);
    // `description` names what went wrong; empty for Downloaded and Cancelled.
    void finished(SoftwareUpdate::UpdateDownload::Outcome outcome, const QString &description);

private:
    void onTransferEnded(Outcome outcome, const QString &description);
    void checkRate();
    void finish(Outcome outcome, const QString &description);

    // Immutable after construction.
    const Request mRequest;
    const QString mPartPath;
    const std::unique_ptr<vantel::http::HttpApplicationContext> mContext;

    // GUI thread only. The transfer is shared with the IO thread's handlers; the downloader
    // is held until it has finished.
    std::shared_ptr<Transfer> mTransfer;
    boost::shared_ptr<vantel::http::HttpDownloaderImpl> mDownloader;
    // What had arrived at the last look at the rate, and when that was.
    QTimer mRateCheck;
    QElapsedTimer mSinceRateCheck;
    qint64 mReceivedAtRateCheck = 0;
    bool mStarted = false;
    bool mFinished = false;
    bool mCancelled = false;
};

} // namespace SoftwareUpdate
