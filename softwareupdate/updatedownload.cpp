#include "softwareupdate/updatedownload.h"

#include "base/dispatch.h"
#include "http/http_application_context.h"
#include "http/http_connection_settings.h"
#include "http/http_downloader.h"
#include "http/http_errors.h"
#include "http/http_headers.h"
#include "http/http_records.h"
#include "http/output_stream.h"

#include <QFile>
#include <QMetaObject>

#include <boost/asio/error.hpp>
#include <boost/make_shared.hpp>
#include <boost/system/errc.hpp>
#include <boost/system/system_error.hpp>
#include <boost/weak_ptr.hpp>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>

#include <fcntl.h>
#include <unistd.h>

namespace SoftwareUpdate {

namespace {

constexpr std::chrono::milliseconds progressInterval{100};

using ProgressReport = std::function<void(qint64, qint64)>;
using EndReport = std::function<void(UpdateDownload::Outcome, QString)>;

QString errorText(const boost::system::error_code &error)
{
    // The downloader's code for a body its decoding refused; the sink's own failures are
    // told apart before this is asked.
    if (error == boost::system::errc::bad_address)
        return QStringLiteral("the server's answer could not be decoded");
    if (error.category() == vantel::http::detail::http_category::instance())
        return QStringLiteral("the server answered %1 %2")
            .arg(error.value())
            .arg(QString::fromStdString(error.message()));
    return QString::fromStdString(error.message());
}

} // namespace

// What the GUI side and the IO thread's handlers share. The reports and the file are used on
// the IO thread only, once started; the flags from both sides.
struct UpdateDownload::Transfer
{
    ~Transfer() { closeFile(); }

    void closeFile()
    {
        std::lock_guard<std::mutex> lock(fileMutex);
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }

    // Immutable once started.
    std::string partPath;
    std::string targetPath;
    ProgressReport reportProgress;
    EndReport reportEnd;
    QString slowDescription;
    boost::weak_ptr<vantel::http::HttpDownloaderImpl> downloader;

    // Guards the descriptor between the sink's writes and a close from either side.
    std::mutex fileMutex;
    int fd = -1;

    std::atomic<qint64> received{0};
    std::atomic<qint64> total{-1};
    std::atomic<bool> cancelled{false};
    // Stopped for coming slower than the request allows; the text says so.
    std::atomic<bool> tooSlow{false};
    std::atomic<int> writeError{0};

    // IO thread only.
    bool ended = false;
    std::chrono::steady_clock::time_point lastReport;
};

namespace {

// Writes the body into the part file and reports progress now and then. IO thread.
class PartFileSink final : public vantel::OutputStream
{
public:
    explicit PartFileSink(std::shared_ptr<UpdateDownload::Transfer> transfer)
        : mTransfer(std::move(transfer))
    { }

    std::ptrdiff_t write(std::size_t count, const char *bytes) override;
    void flush() override { }
    void finish() override { }

private:
    std::shared_ptr<UpdateDownload::Transfer> mTransfer;
};

} // namespace

std::ptrdiff_t PartFileSink::write(std::size_t count, const char *bytes)
{
    UpdateDownload::Transfer &transfer = *mTransfer;
    {
        std::lock_guard<std::mutex> lock(transfer.fileMutex);
        std::size_t written = 0;
        while (written < count) {
            const ssize_t n = transfer.fd < 0 ? -1 : ::write(transfer.fd, bytes + written,
                                                               count - written);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                const int error = transfer.fd < 0 ? EBADF : (n == 0 ? EIO : errno);
                transfer.writeError.store(error);
                throw boost::system::system_error(error, boost::system::system_category());
            }
            written += std::size_t(n);
        }
    }
    const qint64 received = transfer.received.fetch_add(qint64(count)) + qint64(count);
    const auto now = std::chrono::steady_clock::now();
    if (now - transfer.lastReport >= progressInterval) {
        transfer.lastReport = now;
        transfer.reportProgress(received, transfer.total.load());
    }
    return std::ptrdiff_t(count);
}

namespace {

// The archive's size as the response gives it; -1 when it does not. A content coding
// (gzip_static, for one) makes Content-Length the coded size, while the sink receives the
// decoded archive: then only the framing tells that the body came whole.
qint64 archiveLength(const vantel::http::HttpHeaders &headers)
{
    const auto coding = vantel::http::findHeader(headers, "Content-Encoding");
    if (coding != headers.end()
        && QByteArray::fromStdString(coding->second).trimmed().toLower() != "identity")
        return -1;
    const auto field = vantel::http::findHeader(headers, "Content-Length");
    if (field == headers.end())
        return -1;
    bool ok = false;
    const qint64 length = QByteArray::fromStdString(field->second).trimmed().toLongLong(&ok);
    return ok && length >= 0 ? length : -1;
}

// Where the transfer ended, from the downloader's last event. IO thread, once.
void endTransfer(UpdateDownload::Transfer &transfer, const boost::system::error_code &code,
                 bool messageComplete)
{
    transfer.ended = true;
    transfer.closeFile();
    const qint64 received = transfer.received.load();
    const qint64 total = transfer.total.load();
    const bool bodyEnded = code == boost::asio::error::eof
        || vantel::http::isRequestSuccessful(code, messageComplete);
    UpdateDownload::Outcome outcome = UpdateDownload::Downloaded;
    QString description;
    if (transfer.cancelled.load()) {
        outcome = UpdateDownload::Cancelled;
    } else if (const int writeError = transfer.writeError.load()) {
        outcome = UpdateDownload::WriteFailed;
        description = "download failed: can't write the archive: "
            + QString::fromLocal8Bit(std::strerror(writeError));
    } else if (!bodyEnded) {
        outcome = UpdateDownload::NetworkFailed;
        description = transfer.tooSlow.load() ? transfer.slowDescription
                                               : "download failed: " + errorText(code);
    } else if (!messageComplete || (total >= 0 && received != total)) {
        outcome = UpdateDownload::NetworkFailed;
        description = QStringLiteral("download failed: the connection closed before the whole "
                                     "archive arrived");
    } else if (std::rename(transfer.partPath.c_str(), transfer.targetPath.c_str()) != 0) {
        outcome = UpdateDownload::WriteFailed;
        description = "download failed: can't keep the archive: "
            + QString::fromLocal8Bit(std::strerror(errno));
    }
    if (outcome != UpdateDownload::Downloaded)
        std::remove(transfer.partPath.c_str());
    else
        transfer.reportProgress(received, total < 0 ? received : total);
    transfer.reportEnd(outcome, description);
}

// The downloader's events. IO thread.
bool onDownloaderEvent(const std::shared_ptr<UpdateDownload::Transfer> &transfer,
                       vantel::http::HttpDownloaderEvent::Event event,
                       const boost::system::error_code &code)
{
    using vantel::http::HttpDownloaderEvent;
    if (transfer->ended)
        return false;
    const auto downloader = transfer->downloader.lock();
    if (event == HttpDownloaderEvent::Opened) {
        if (code) {
            // An error status has a body of its own, not the archive: no Finished follows.
            endTransfer(*transfer, code, false);
            return false;
        }
        // No range was asked for: a part is not the archive, whatever its length says.
        if (downloader && downloader->responseStatus() == 206u) {
            endTransfer(*transfer, vantel::http::make_error_code(vantel::http::HttpStatus(206)),
                        false);
            return false;
        }
        if (downloader)
            transfer->total.store(archiveLength(downloader->responseHeaders()));
        transfer->reportProgress(0, transfer->total.load());
        return true;
    }
    if (event == HttpDownloaderEvent::Finished)
        endTransfer(*transfer, code, downloader && downloader->messageComplete());
    return true;
}

} // namespace

UpdateDownload::UpdateDownload(const Request &request,
                               const vantel::http::HttpApplicationContext &context,
                               QObject *parent)
    : QObject(parent)
    , mRequest(request)
    , mPartPath(request.targetPath + QStringLiteral(".part"))
    , mContext(std::make_unique<vantel::http::HttpApplicationContext>(context))
{ }

UpdateDownload::~UpdateDownload()
{
    cancel();
    // The downloader may still hold the file open: its writes then go nowhere.
    if (mStarted && !mFinished)
        QFile::remove(mPartPath);
}

void UpdateDownload::start()
{
    Q_ASSERT(!mStarted);
    mStarted = true;
    auto transfer = std::make_shared<Transfer>();
    transfer->partPath = QFile::encodeName(mPartPath).toStdString();
    transfer->slowDescription =
        QStringLiteral("download failed: the server sent less than %1 bytes a second for %2 s")
            .arg(mRequest.slowRate)
            .arg(double(mRequest.slowWindow.count()) / 1000.0);
    transfer->targetPath = QFile::encodeName(mRequest.targetPath).toStdString();
    transfer->reportProgress = Base::Dispatch::executableInContextThread(
        this, [this](qint64 received, qint64 total) {
            if (!mFinished)
                emit progress(received, total);
        });
    transfer->reportEnd = Base::Dispatch::executableInContextThread(
        this, [this](Outcome outcome, const QString &description) {
            onTransferEnded(outcome, description);
        });
    transfer->fd = ::open(transfer->partPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC,
                          0600);
    if (transfer->fd < 0) {
        const QString description = "download failed: can't create the archive file: "
            + QString::fromLocal8Bit(std::strerror(errno));
        QMetaObject::invokeMethod(
            this, [this, description] { finish(WriteFailed, description); },
            Qt::QueuedConnection);
        return;
    }

    auto settings = mContext->connectionSettings()->clone();
    settings->maxBodySize = mRequest.maxSize;
    auto downloader = vantel::http::HttpDownloaderImpl::create(
        mContext->ioContext(), settings, mRequest.url.toStdString(),
        boost::make_shared<PartFileSink>(transfer),
        [transfer](vantel::http::HttpDownloaderEvent::Event event,
                   const boost::system::error_code &code) {
            return onDownloaderEvent(transfer, event, code);
        },
        mContext->sessionEmulator());
    downloader->addHeader(
        vantel::http::composeRequestHeaders(mContext->defaultHeaders(), vantel::http::HttpCookies()));
    transfer->downloader = downloader;
    mTransfer = transfer;
    mDownloader = downloader;
    downloader->Start();

    mRateCheck.setInterval(int(mRequest.slowWindow.count()));
    connect(&mRateCheck, &QTimer::timeout, this, &UpdateDownload::checkRate);
    mSinceRateCheck.start();
    mRateCheck.start();
}

void UpdateDownload::checkRate()
{
    if (mFinished || !mTransfer) {
        mRateCheck.stop();
        return;
    }
    const qint64 received = mTransfer->received.load();
    // Measured, not the interval: a busy GUI thread looks later than asked.
    const double seconds = double(mSinceRateCheck.restart()) / 1000.0;
    const bool slow = double(received - mReceivedAtRateCheck) < double(mRequest.slowRate) * seconds;
    mReceivedAtRateCheck = received;
    if (!slow)
        return;
    mRateCheck.stop();
    // The end comes through the downloader as for any stop, and says why.
    mTransfer->tooSlow.store(true);
    if (mDownloader)
        mDownloader->Stop();
}

void UpdateDownload::cancel()
{
    mRateCheck.stop();
    if (!mTransfer || mFinished)
        return;
    mCancelled = true;
    mTransfer->cancelled.store(true);
    if (mDownloader)
        mDownloader->Stop();
}

void UpdateDownload::onTransferEnded(Outcome outcome, const QString &description)
{
    mDownloader.reset();
    // The user's cancel wins over an end that was on its way meanwhile.
    if (mCancelled)
        finish(Cancelled, QString());
    else
        finish(outcome, description);
}

void UpdateDownload::finish(Outcome outcome, const QString &description)
{
    if (mFinished)
        return;
    mFinished = true;
    emit finished(outcome, description);
}

} // namespace SoftwareUpdate
