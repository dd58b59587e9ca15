#pragma once

#include <QBuffer>

#include <chrono>

namespace Feedback {

// The processor time a picture's decode by Qt's readers (GIF, bitmap, an icon's bitmap) may
// take on the decoding thread. Their headers bound what they make, not what they do: a GIF's
// codes may stand for far more pixels than its frame, and Qt's reader expands every one.
// Qt's readers make a drawn 2048x2048 GIF (the most a banner is held at) in some 0.08 s, and
// a loaded machine has taken past 0.5 s for it: the budget leaves room for that.
constexpr double pictureDecodeSeconds = 1.0;

// The bytes Qt's reader of a picture reads, handed over while the processor time the thread
// has spent since start() stays within pictureDecodeSeconds: past it, every read fails, and
// spent() tells the picture is to be refused. Qt's readers read in pieces (GIF 4 KB at a time,
// bitmaps and icons a row at a time, run-length coded rows a byte at a time): each time 4 KB
// more have been asked for, and 10 ms have passed on the wall clock since the thread's time was
// last read, it is read again. The thread that calls start() must be the one that reads.
class PictureSource : public QBuffer
{
public:
    // Opens `bytes` for reading, which must outlive the reads, and starts the clock.
    void start(QByteArray *bytes);
    [[nodiscard]] bool spent() const { return mSpent; }

protected:
    qint64 readData(char *data, qint64 maxSize) override;

private:
    double mStarted = 0;
    std::chrono::steady_clock::time_point mCheckedAt;
    qint64 mUnchecked = 0;
    bool mSpent = false;
};

// The processor time the calling thread has spent, in seconds.
[[nodiscard]] double threadProcessorSeconds();

} // namespace Feedback
