#pragma once

#include <QBuffer>

#include <ctime>

namespace Feedback {

// The processor time a picture's decode by Qt's readers (GIF, bitmap, an icon's bitmap) may
// take on the decoding thread. Their headers bound what they make, not what they do: a GIF's
// codes may stand for far more pixels than its frame, and Qt's reader expands every one.
// Qt's readers make a drawn 2048x2048 GIF (the most a banner is held at) in some 0.08 s, and
// a loaded machine has taken past 0.5 s for it: the budget leaves room for that.
constexpr double pictureDecodeSeconds = 1.0;

// The bytes Qt's reader of a picture reads, handed over while the processor time the thread
// has spent on them stays within pictureDecodeSeconds: past it, every read fails, and spent()
// tells the picture is to be refused. Qt's readers read in pieces (GIF 4 KB at a time, bitmaps
// and icons a row at a time, run-length coded rows a byte at a time): each time 4 KB more have
// been asked for, and 10 ms have passed on the wall clock since the last look, the thread's
// time is read. The thread's clock is a system call, which costs as much as a small icon's
// rows: it is first read at the first look, so a decode of less than 10 ms never reads it, and
// what the thread did before that first look (at most those 10 ms and one read's work) is not
// counted. The thread that calls start() must be the one that reads.
class PictureSource : public QBuffer
{
public:
    // Opens `bytes` for reading, which must outlive the reads and stay as they are.
    void start(QByteArray *bytes);
    [[nodiscard]] bool spent() const { return mSpent; }

protected:
    qint64 readData(char *data, qint64 maxSize) override;

private:
    void look();

    const char *mBytes = nullptr;
    qint64 mSize = 0;
    // The thread's processor time at the first look; negative before it.
    double mStarted = -1;
    timespec mLookedAt{};
    qint64 mUnchecked = 0;
    bool mSpent = false;
};

// The processor time the calling thread has spent, in seconds.
[[nodiscard]] double threadProcessorSeconds();

} // namespace Feedback
