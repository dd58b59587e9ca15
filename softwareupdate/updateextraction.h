#pragma once

#include "softwareupdate/extract/extract_delegate.h"
#include "softwareupdate/patch.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <string>

namespace SoftwareUpdate {

// One extraction of a downloaded update archive: the archive's SHA-256 is checked against
// the offer's first, then the archive is unpacked on a worker of the global thread pool.
// Reports any number of `progress`, then `finished` exactly once, unless it is destroyed
// first. The first failure ends it: an error the extraction reports wins over the result
// code that follows it, and nothing is reported after `finished`.
// Lives in the GUI thread; all calls and signals are there. Destroying it or cancel stops
// the job within the piece of the archive being checked, or within the entry in hand, whose
// written part is removed, so that a quit never waits for a large archive; a destroyed
// extraction reports nothing more.
class UpdateExtraction : public QObject
{
    Q_OBJECT
public:
    enum Outcome {
        Extracted = 0,
        Cancelled = 1,
        // The archive is not the one the offer names, or the offer names none.
        Refused = 2,
        Failed = 3
    };
    Q_ENUM(Outcome)

    struct Request
    {
        QString archivePath;
        // Made by the caller; filled by the job.
        QString outputDirectory;
        // The offer's archive kind: LzmaArchiveKind is read as 7z, any other text as ZIP.
        QString kind;
        QString expectedSha256;
        // No progress reports; failures are still reported.
        bool silent = false;
    };

    // A front end: archive path and output folder in UTF-8; returns its result code.
    using Extractor = std::function<int(vantel::archive::ExtractDelegate &, const std::string &,
                                        const std::string &)>;

    explicit UpdateExtraction(const Request &request, QObject *parent = nullptr);
    // Runs `extractor` instead of the front end the kind names (tests).
    UpdateExtraction(const Request &request, Extractor extractor, QObject *parent = nullptr);
    ~UpdateExtraction() override;

    [[nodiscard]] const Request &request() const { return mRequest; }

    // Starts the job; once only.
    void start();
    // The job stops within the check's piece or the entry in hand and the extraction finishes
    // as Cancelled.
    void cancel();

signals:
    void progress(int completeness);
    // `description` is empty for Extracted and Cancelled.
    void finished(SoftwareUpdate::UpdateExtraction::Outcome outcome, const QString &description);

protected:
    void customEvent(QEvent *event) override;

private:
    // What the job hands back: the front end's code once the digest matched, else why it
    // did not run.
    struct JobResult
    {
        enum Step {
            Ran,
            CheckCancelled,
            NoDigest,
            OtherArchive,
            UnreadableArchive,
            Threw
        } step = Ran;
        int code = 0;
        std::string message;
    };

    [[nodiscard]] static JobResult runJob(const Request &request, const Extractor &extractor,
                                          vantel::archive::ExtractDelegate &delegate);
    void onJobFinished(const JobResult &result);
    void finish(Outcome outcome, const QString &description);

    // Immutable after construction.
    const Request mRequest;
    const Extractor mExtractor;
    // Shared with the job, which may outlive this object.
    const std::shared_ptr<std::atomic<bool>> mCancelFlag;

    // GUI thread only.
    bool mStarted = false;
    bool mFinished = false;
};

} // namespace SoftwareUpdate
