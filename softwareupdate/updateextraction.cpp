/*
 * Runs one extraction on a pool worker. start hands the job copies of the request and extractor, a
 * DecompressDelegate bound to this object, and the shared cancel flag. The job checks the
 * archive's SHA-256 and then runs the extractor. Its JobResult comes back to onJobFinished as a
 * queued call. The delegate's reports arrive meanwhile as DecompressEvents in customEvent.
 * Whichever of the two reaches finish first decides the outcome, because mFinished drops
 * everything after it. finish also raises the flag, so a job still running stops.
 */
#include "softwareupdate/updateextraction.h"

#include "base/dispatch.h"
#include "softwareupdate/decompressdelegate.h"
#include "softwareupdate/decompressevent.h"
#include "softwareupdate/extract/archive_digest.h"
#include "softwareupdate/extract/lzma_decode.h"
#include "softwareupdate/extract/minizip_unzip.h"

#include <QFile>

#include <exception>

namespace SoftwareUpdate {

namespace {

// What the extraction needs to know of a front end.
struct FrontEnd
{
    UpdateExtraction::Extractor extract;
    int doneCode;
    // The result code it gives when it stopped on request.
    int cancelledCode;
    // The failure's description, %1 its result code.
    QString failureText;
};

// Chooses by exact text match: LzmaArchiveKind gets the lzma decoder and its codes, and any other
// kind, empty included, gets the zip front end. onJobFinished calls this again for the codes, so
// an extractor given to the second constructor is still judged by the codes of the kind's front
// end.
FrontEnd frontEndFor(const QString &kind)
{
    if (kind == LzmaArchiveKind) {
        return {&vantel::lzmacxx::decode, vantel::lzmacxx::decode_code::done,
                vantel::lzmacxx::decode_code::cancelled, QStringLiteral("lzma code %1")};
    }
    return {&vantel::minizipcxx::unzip, vantel::minizipcxx::unzip_code::done,
            vantel::minizipcxx::unzip_code::cancelled, QStringLiteral("zip code %1")};
}

} // namespace

UpdateExtraction::UpdateExtraction(const Request &request, QObject *parent)
    : UpdateExtraction(request, frontEndFor(request.kind).extract, parent)
{ }

UpdateExtraction::UpdateExtraction(const Request &request, Extractor extractor, QObject *parent)
    : QObject(parent)
    , mRequest(request)
    , mExtractor(std::move(extractor))
    , mCancelFlag(std::make_shared<std::atomic<bool>>(false))
{ }

UpdateExtraction::~UpdateExtraction()
{
    // Raises the flag so a running job stops within the piece or entry in hand instead of running
    // to the archive's end.
    cancel();
}

void UpdateExtraction::start()
{
    // start is once only; the assert checks this in debug builds alone.
    Q_ASSERT(!mStarted);
    mStarted = true;
    // Made here, while this object surely exists; the job only tests it from then on.
    auto delegate = std::make_shared<DecompressDelegate>(this, mCancelFlag.get(), mRequest.silent);
    // The result comes back as a queued call, which ThreadSanitizer sees ordered after the job.
    auto finished = Base::Dispatch::bind(&UpdateExtraction::onJobFinished, this);
    // `flag` is captured but never used in the body: it keeps alive the atomic whose raw pointer
    // the delegate holds for as long as the job runs.
    Base::Dispatch::runInPool([request = mRequest, extractor = mExtractor, flag = mCancelFlag,
                               delegate,
                               finished] { finished(runJob(request, extractor, *delegate)); });
}

void UpdateExtraction::cancel()
{
    mCancelFlag->store(true);
}

UpdateExtraction::JobResult UpdateExtraction::runJob(const Request &request,
                                                     const Extractor &extractor,
                                                     vantel::archive::ExtractDelegate &delegate)
{
    // step starts as Ran and code as 0; only reaching the extractor leaves step at Ran.
    JobResult result;
    try {
        const std::string archive = QFile::encodeName(request.archivePath).toStdString();
        // A large archive takes seconds to read: a stop must not wait for its end.
        const auto cancelled = [&delegate] { return delegate.isCancelled(); };
        // Every answer but matches ends the job before the extractor runs, so nothing is unpacked
        // from an archive whose digest was not confirmed.
        switch (vantel::archive::check_sha256(archive, request.expectedSha256.toStdString(),
                                              cancelled)) {
        case vantel::archive::digest_check::matches:
            break;
        case vantel::archive::digest_check::cancelled:
            result.step = JobResult::CheckCancelled;
            return result;
        case vantel::archive::digest_check::no_digest:
            result.step = JobResult::NoDigest;
            return result;
        case vantel::archive::digest_check::mismatch:
            result.step = JobResult::OtherArchive;
            return result;
        case vantel::archive::digest_check::unreadable:
            result.step = JobResult::UnreadableArchive;
            return result;
        }
        result.code = extractor(delegate, archive, request.outputDirectory.toStdString());
    } catch (const std::exception &error) {
        result.step = JobResult::Threw;
        result.message = error.what();
    } catch (...) {
        result.step = JobResult::Threw;
        result.message = "unknown exception";
    }
    return result;
}

void UpdateExtraction::customEvent(QEvent *event)
{
    // A delegate report that is not progress is an error. It finishes the extraction as Failed at
    // once, so it wins over the job's result code, which mFinished then discards.
    if (event->type() != DecompressEvent::EventType || mFinished)
        return;
    const auto *report = static_cast<DecompressEvent *>(event);
    if (report->isProgress())
        emit progress(report->completeness());
    else
        finish(Failed, report->message());
}

void UpdateExtraction::onJobFinished(const JobResult &result)
{
    if (mFinished)
        return;
    switch (result.step) {
    case JobResult::CheckCancelled:
        finish(Cancelled, QString());
        return;
    case JobResult::NoDigest:
        finish(Refused, QStringLiteral("the update names no SHA-256 digest for its archive"));
        return;
    case JobResult::OtherArchive:
        finish(Refused, QStringLiteral("the archive's SHA-256 is not the one the update names"));
        return;
    case JobResult::UnreadableArchive:
        finish(Refused, QStringLiteral("can't read the archive"));
        return;
    case JobResult::Threw:
        finish(Failed, "extraction failed: " + QString::fromStdString(result.message));
        return;
    case JobResult::Ran:
        break;
    }
    const FrontEnd frontEnd = frontEndFor(mRequest.kind);
    // A done code counts as Extracted unless the flag was raised meanwhile. A cancelled code
    // counts only if the flag is set. Any other code, or a cancelled code with no flag raised,
    // fails as, for example, "zip code 5".
    if (result.code == frontEnd.doneCode) {
        // A stop asked for after the last entry still leaves a whole folder; the caller
        // has dropped it by then anyway.
        finish(mCancelFlag->load() ? Cancelled : Extracted, QString());
    } else if (result.code == frontEnd.cancelledCode && mCancelFlag->load()) {
        finish(Cancelled, QString());
    } else {
        finish(Failed, frontEnd.failureText.arg(result.code));
    }
}

void UpdateExtraction::finish(Outcome outcome, const QString &description)
{
    // mFinished is set before the signal, so a later event or job result, or a slot that leads
    // back here, is ignored. cancel stops a job that is still running after an error event.
    mFinished = true;
    cancel();
    emit finished(outcome, description);
}

} // namespace SoftwareUpdate
