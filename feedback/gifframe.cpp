#include "feedback/gifframe.h"

#include "feedback/fetcher.h"
#include "feedback/picturereader.h"

#include <QImage>
#include <QtEndian>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <optional>

namespace Feedback {

namespace {

// Qt's reader keeps a table of 4096 strings; codes are then 12 bits long.
constexpr int codeBitsLimit = 12;
constexpr int tableSize = 1 << codeBitsLimit;

// The bytes of a colour table whose size the flags of a screen or frame give, none without one.
int colourTableBytes(quint8 flags)
{
    return (flags & 0x80) ? 3 * (2 << (flags & 0x7)) : 0;
}

// The end of a chain of sub-blocks starting at `at` (its empty block included), or -1 past
// the bytes.
qint64 subBlocksEnd(const QByteArray &data, qint64 at)
{
    while (at < data.size()) {
        const int length = quint8(data.at(int(at)));
        ++at;
        if (length == 0)
            return at;
        at += length;
    }
    return -1;
}

// The picture Qt's reader paints the frame described at `frame` on: the logical screen, or the
// frame's extent on a side where the screen is 0 or ten times larger than the frame and
// than 2000.
QSize screenOf(const QByteArray &data, qint64 frame)
{
    int screenWidth = int(littleEndian(data, 6, 2));
    int screenHeight = int(littleEndian(data, 8, 2));
    const int left = int(littleEndian(data, int(frame) + 1, 2));
    const int top = int(littleEndian(data, int(frame) + 3, 2));
    const int width = int(littleEndian(data, int(frame) + 5, 2));
    const int height = int(littleEndian(data, int(frame) + 7, 2));
    if (screenWidth / 10 > std::max(width, 200) || screenWidth == 0)
        screenWidth = left + width;
    if (screenHeight / 10 > std::max(height, 200) || screenHeight == 0)
        screenHeight = top + height;
    return {screenWidth, screenHeight};
}

// The pixels of the frame Qt's reader may draw: each row of it on the screen, whole. Qt
// starts each row at the frame's left and moves to the next after its width (after each pixel
// when it has none); its interlaced passes end at the screen's bottom.
qint64 pixelsDrawn(const QByteArray &data, qint64 frame)
{
    const QSize screen = screenOf(data, frame);
    const int left = int(littleEndian(data, int(frame) + 1, 2));
    const int top = int(littleEndian(data, int(frame) + 3, 2));
    const int width = int(littleEndian(data, int(frame) + 5, 2));
    const int height = int(littleEndian(data, int(frame) + 7, 2));
    if (left >= screen.width() || top >= screen.height())
        return 0;
    return qint64(std::max(width, 1)) * (std::min(top + height, screen.height()) - top);
}

// The header and the logical screen's descriptor; a frame's descriptor.
constexpr int screenEnd = 13;
constexpr int descriptorSize = 10;

// What the graphic control blocks before the first frame set: the transparent colour of the
// last, or -1; and whether each is four bytes long, as encoders write it (Qt's reader takes
// the colour from the fourth byte whatever the length says).
struct FrameControl
{
    int transparent = -1;
    bool regular = true;
};

// Where the first frame's descriptor begins, or -1 when the bytes hold none whole: Qt's reader
// stops at anything but an extension or a frame. It takes the first block of a graphic control
// or application extension whatever its length says, 0 included.
qint64 firstFrameAt(const QByteArray &data, FrameControl *control = nullptr)
{
    if (data.size() < screenEnd)
        return -1;
    qint64 at = screenEnd + colourTableBytes(quint8(data.at(10)));
    while (at + 1 < data.size() && data.at(int(at)) == '!') {
        const quint8 label = quint8(data.at(int(at) + 1));
        at += 2;
        if ((label == 0xF9 || label == 0xFF) && at < data.size()) {
            const int length = quint8(data.at(int(at)));
            if (label == 0xF9 && control) {
                control->regular = control->regular && length == 4;
                if (length == 4 && at + 5 <= data.size())
                    control->transparent = (data.at(int(at) + 1) & 1) ? quint8(data.at(int(at) + 4))
                                                                      : -1;
            }
            at += 1 + length;
        }
        at = subBlocksEnd(data, at);
        if (at < 0)
            return -1;
    }
    if (at + descriptorSize > data.size() || data.at(int(at)) != ',')
        return -1;
    return at;
}

// A frame's codes as Qt's reader reads them: the bits of its data sub-blocks, least significant
// first, in codes that grow a bit each time the table's entries reach the next power of two,
// up to 12 bits and 4,096 entries; a clear code starts them again, once a code has followed the
// last one. The walk and the decoder read them alike.
class CodeReader
{
public:
    explicit CodeReader(int minimumBits)
        : clear(1 << minimumBits)
        , mMinimumBits(minimumBits)
    {
        restart();
    }

    // Takes bytes from `byte` up to `end` while the bits held have room, eight at once where
    // the sub-block holds them (those past the whole ones taken are loaded again next time,
    // the same bits).
    void load(const quint8 *&byte, const quint8 *end)
    {
        if (end - byte >= 8) {
            quint64 word = 0;
            std::memcpy(&word, byte, sizeof word);
            mBits |= qFromLittleEndian(word) << mBitCount;
            const int taken = (63 - mBitCount) / 8;
            byte += taken;
            mBitCount += 8 * taken;
            return;
        }
        for (; mBitCount <= 56 && byte < end; ++byte, mBitCount += 8)
            mBits |= quint64(*byte) << mBitCount;
    }

    // The next code, or -1 when the bits held make none.
    int take()
    {
        if (mBitCount < mCodeBits)
            return -1;
        const int code = int(mBits & mMask);
        mBits >>= mCodeBits;
        mBitCount -= mCodeBits;
        return code;
    }

    // A clear code was read.
    void cleared()
    {
        if (!first)
            restart();
        first = true;
    }

    // An entry was added at `next`; a full table adds none, and writes it one past its end.
    void added()
    {
        if (Q_UNLIKELY(++next >= mCodeLimit)) {
            if (mCodeLimit < tableSize) {
                mCodeLimit *= 2;
                ++mCodeBits;
                mMask = (1u << mCodeBits) - 1;
            } else {
                next = tableSize;
            }
        }
    }

    const int clear;
    // The entry the next code adds.
    int next = 0;
    // The next code follows a clear code (or begins the frame): it adds no entry.
    bool first = true;

private:
    void restart()
    {
        mCodeBits = mMinimumBits + 1;
        mMask = (1u << mCodeBits) - 1;
        mCodeLimit = 2 * clear;
        next = clear + 2;
    }

    const int mMinimumBits;
    int mCodeBits = 0;
    quint32 mMask = 0;
    int mCodeLimit = 0;
    quint64 mBits = 0;
    int mBitCount = 0;
};

// Where the first frame's codes, from its first data sub-block at `at`, have stood for `wanted`
// pixels as Qt's reader decodes them: the end of that sub-block; or where they end; -1 when
// the data ends first. The table's state lives in locals, and the walk is kept to a few
// operations a code.
qint64 codesEnd(const QByteArray &data, qint64 at, int minimumBits, qint64 wanted)
{
    const auto *bytes = reinterpret_cast<const quint8 *>(data.constData());
    const qint64 size = data.size();
    CodeReader codes(minimumBits);
    const int clear = codes.clear;
    // Each entry's string length: its prefix's plus one, one past the table for a full one.
    std::array<int, tableSize + 1> length{};
    std::fill(length.begin(), length.begin() + clear, 1);
    int previous = 0;
    qint64 pixels = 0;
    while (pixels < wanted) {
        if (at >= size || bytes[at] == 0 || at + 1 + bytes[at] > size)
            return -1;
        const qint64 end = at + 1 + bytes[at];
        const quint8 *byte = bytes + at + 1;
        const quint8 *blockEnd = bytes + end;
        while (byte < blockEnd) {
            codes.load(byte, blockEnd);
            for (int code = codes.take(); code >= 0; code = codes.take()) {
                if (Q_UNLIKELY(codes.first || unsigned(code - clear) < 2u || code > codes.next)) {
                    if (code == clear) {
                        codes.cleared();
                        continue;
                    }
                    // Qt's reader reads codes again 4,096 bytes after the end code: the frame
                    // ends here.
                    if (code == clear + 1)
                        return end;
                    // A code past the next entry is read as the next one, then kept as the
                    // prefix of the one after, from the table before the clear.
                    if (!codes.first)
                        return end;
                    // Any code is taken as a colour here; one that is no colour would be the
                    // prefix of the next entry, from the table before the clear.
                    codes.first = false;
                    previous = code;
                    ++pixels;
                    if (code >= clear)
                        return end;
                    continue;
                }
                const int added = length[size_t(previous)] + 1;
                pixels += code == codes.next ? added : length[size_t(code)];
                length[size_t(codes.next)] = added;
                codes.added();
                previous = code;
            }
        }
        at = end;
    }
    return at;
}

// The first frame of a regular GIF (gifframe.h), decoded as Qt's reader decodes it.
class RegularFrame
{
public:
    explicit RegularFrame(const QByteArray &data)
        : mData(data)
        , mBytes(reinterpret_cast<const quint8 *>(data.constData()))
        , mSize(data.size())
    { }

    std::optional<QImage> decode();

private:
    // Reads the blocks before the frame's codes; false when they are not regular.
    bool readHeader();
    // Reads the frame's codes into the picture; false when they are not regular.
    bool readCodes();
    // Writes the string of `code` at the frame's next pixels, as far as they lie on the screen.
    void put(int code);
    // Writes `length` colours of `string` from the next pixel on, along the rows.
    void write(const quint8 *string, int length);
    void nextRow();

    const QByteArray &mData;
    const quint8 *mBytes;
    qint64 mSize;
    qint64 mAt = 0;
    QImage mPicture;
    std::array<QRgb, 256> mPalette{};
    int mLeft = 0, mTop = 0, mWidth = 0, mHeight = 0;
    // The frame's columns on the screen, and its rows there, which Qt's interlaced passes cover.
    int mShownWidth = 0, mShownHeight = 0;
    bool mInterlaced = false;
    int mMinimumBits = 0;
    // Each entry's prefix, last and first colour, and length; the colours are their own.
    std::array<quint16, tableSize + 1> mPrefix{};
    std::array<quint8, tableSize + 1> mLast{};
    std::array<quint8, tableSize + 1> mFirst{};
    std::array<quint16, tableSize + 1> mLength{};
    // Where the next pixel goes: its column in the frame, and the frame's row, counted in the
    // order the rows come (interlaced passes of every 8th row from 0, every 8th from 4, every
    // 4th from 2, every 2nd from 1, over the rows on the screen). Pixels past the frame's own
    // go on to the rows after it, as Qt's reader writes them; once a row is below the screen,
    // no later pixel is on it.
    int mX = 0;
    int mRow = 0;
    int mPass = 0;
    bool mBelow = false;
    QRgb *mLine = nullptr;
    // The frame's pixels still to come; less than 0 once codes stand for more.
    qint64 mRemaining = 0;
};

bool RegularFrame::readHeader()
{
    FrameControl control;
    mAt = firstFrameAt(mData, &control);
    if (mAt < 0 || !control.regular)
        return false;
    const int screenWidth = int(littleEndian(mData, 6, 2));
    const int screenHeight = int(littleEndian(mData, 8, 2));
    const quint8 screenFlags = mBytes[10];
    const int globalColours = 2 << (screenFlags & 0x7);
    const bool global = screenFlags & 0x80;
    const quint8 *globalTable = global ? mBytes + screenEnd : nullptr;
    const int background = global ? mBytes[11] : -1;
    const int transparent = control.transparent;
    const int descriptor = int(mAt);
    mLeft = int(littleEndian(mData, descriptor + 1, 2));
    mTop = int(littleEndian(mData, descriptor + 3, 2));
    mWidth = int(littleEndian(mData, descriptor + 5, 2));
    mHeight = int(littleEndian(mData, descriptor + 7, 2));
    const quint8 flags = mBytes[descriptor + 9];
    mAt += descriptorSize;
    // A frame that begins on a screen Qt's reader believes; Qt's interlaced passes skip rows
    // when fewer than 5 lie on the screen.
    mInterlaced = flags & 0x40;
    if (screenWidth > pictureSideLimit || screenHeight > pictureSideLimit || mWidth == 0
        || mHeight == 0 || mLeft >= screenWidth || mTop >= screenHeight
        || screenWidth / 10 > std::max(mWidth, 200) || screenHeight / 10 > std::max(mHeight, 200))
        return false;
    mShownWidth = std::min(mWidth, screenWidth - mLeft);
    mShownHeight = std::min(mHeight, screenHeight - mTop);
    if (mInterlaced && mShownHeight < 5)
        return false;
    const bool local = flags & 0x80;
    const int colours = local ? 2 << (flags & 0x7) : globalColours;
    const bool whole = mLeft == 0 && mTop == 0 && mWidth >= screenWidth && mHeight >= screenHeight;
    // Qt's reader fills the rest of the screen from the frame's own table before reading it.
    if (local && !whole && (transparent >= 0 || background >= 0))
        return false;
    const quint8 *table = globalTable;
    if (local) {
        if (mAt + 3 * colours > mSize)
            return false;
        table = mBytes + mAt;
        mAt += 3 * colours;
    }
    // Qt's colours: past the table's size transparent white, as is the entry just past its
    // end; none without a table; the transparent colour's with no alpha.
    constexpr QRgb transparentWhite = 0x00FFFFFF;
    for (int index = 0; index < 256; ++index) {
        QRgb colour = transparentWhite;
        if (index < colours)
            colour = table ? qRgb(table[3 * index], table[3 * index + 1], table[3 * index + 2]) : 0;
        else if (index == colours && !table)
            colour = 0;
        if (index == transparent)
            colour &= transparentWhite;
        mPalette[size_t(index)] = colour;
    }
    mPicture = QImage(screenWidth, screenHeight,
                      transparent >= 0 ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (mPicture.isNull())
        return false;
    if (whole) {
        // Every pixel is written.
    } else if (transparent >= 0 || background >= 0) {
        mPicture.fill(mPalette[size_t(transparent >= 0 ? transparent : background)]);
    } else {
        std::memset(mPicture.bits(), 0, size_t(mPicture.sizeInBytes()));
    }
    if (mAt >= mSize)
        return false;
    mMinimumBits = mBytes[mAt++];
    return mMinimumBits >= 2 && mMinimumBits <= 8;
}

void RegularFrame::nextRow()
{
    static constexpr int passStart[] = {0, 4, 2, 1};
    static constexpr int passStep[] = {8, 8, 4, 2};
    mX = 0;
    if (!mInterlaced) {
        ++mRow;
    } else {
        // The last pass goes on past the frame's rows on the screen, two rows at a time.
        mRow += passStep[mPass];
        while (mRow >= mShownHeight && mPass < 3)
            mRow = passStart[++mPass];
    }
    mBelow = mTop + mRow >= mPicture.height();
    if (!mBelow)
        mLine = reinterpret_cast<QRgb *>(mPicture.scanLine(mTop + mRow)) + mLeft;
}

void RegularFrame::write(const quint8 *string, int length)
{
    for (int at = 0; at < length && !mBelow;) {
        const int run = std::min(length - at, mWidth - mX);
        const int shown = std::max(0, std::min(run, mShownWidth - mX));
        for (int pixel = 0; pixel < shown; ++pixel)
            mLine[mX + pixel] = mPalette[string[at + pixel]];
        at += run;
        mX += run;
        if (mX == mWidth)
            nextRow();
    }
}

void RegularFrame::put(int code)
{
    const int length = mLength[size_t(code)];
    mRemaining -= length;
    if (mBelow)
        return;
    if (mX + length <= mShownWidth) {
        // From its last pixel back along its prefixes.
        QRgb *pixel = mLine + mX + length - 1;
        for (int at = 0; at < length; ++at) {
            *pixel-- = mPalette[mLast[size_t(code)]];
            code = mPrefix[size_t(code)];
        }
        mX += length;
        if (mX == mWidth)
            nextRow();
        return;
    }
    // Off the screen to the right to the end of its row: counted, not expanded.
    if (mX >= mShownWidth && mX + length < mWidth) {
        mX += length;
        return;
    }
    std::array<quint8, tableSize> string;
    for (int at = length - 1; at >= 0; --at) {
        string[size_t(at)] = mLast[size_t(code)];
        code = mPrefix[size_t(code)];
    }
    write(string.data(), length);
}

bool RegularFrame::readCodes()
{
    CodeReader codes(mMinimumBits);
    const int clear = codes.clear;
    for (int index = 0; index < clear; ++index) {
        mLast[size_t(index)] = quint8(index);
        mFirst[size_t(index)] = quint8(index);
        mLength[size_t(index)] = 1;
    }
    mRemaining = qint64(mWidth) * mHeight;
    mLine = reinterpret_cast<QRgb *>(mPicture.scanLine(mTop)) + mLeft;
    // The frame's pixels all came: what more codes stand for goes on as Qt's reader writes it.
    const auto whole = [this] { return mRemaining <= 0; };
    int previous = 0;
    while (true) {
        // The frame's data ends: regular when its pixels are all there.
        if (mAt >= mSize || mBytes[mAt] == 0)
            return whole() && mAt < mSize;
        const qint64 end = mAt + 1 + mBytes[mAt];
        if (end > mSize)
            return false;
        const quint8 *byte = mBytes + mAt + 1;
        const quint8 *blockEnd = mBytes + end;
        mAt = end;
        while (byte < blockEnd) {
            codes.load(byte, blockEnd);
            for (int code = codes.take(); code >= 0; code = codes.take()) {
                if (code == clear) {
                    codes.cleared();
                    continue;
                }
                // Past the next entry Qt's reader reads a code as the next one.
                if (code == clear + 1)
                    return whole();
                if (code > codes.next || (codes.first && code >= clear))
                    return false;
                if (codes.first) {
                    codes.first = false;
                    previous = code;
                    put(code);
                    continue;
                }
                // The entry is written one past a full table, where no code reads it.
                const int next = codes.next;
                mPrefix[size_t(next)] = quint16(previous);
                mLast[size_t(next)] = mFirst[size_t(code < next ? code : previous)];
                mFirst[size_t(next)] = mFirst[size_t(previous)];
                mLength[size_t(next)] = quint16(mLength[size_t(previous)] + 1);
                put(code);
                codes.added();
                previous = code;
            }
        }
    }
}

std::optional<QImage> RegularFrame::decode()
{
    if (!readHeader() || !readCodes())
        return std::nullopt;
    return std::move(mPicture);
}

} // namespace

QSize gifPictureSize(const QByteArray &data)
{
    const qint64 frame = firstFrameAt(data);
    return frame < 0 ? QSize() : screenOf(data, frame);
}

qint64 gifFirstFrameEnd(const QByteArray &data)
{
    qint64 at = firstFrameAt(data);
    if (at < 0 || at + descriptorSize >= data.size())
        return -1;
    const qint64 wanted = pixelsDrawn(data, at);
    at += descriptorSize + colourTableBytes(quint8(data.at(int(at) + 9)));
    if (at >= data.size())
        return -1;
    // Codes of the largest size add nothing to Qt's table: each stands for at most two pixels,
    // and the frame is read as it is.
    const int minimumBits = quint8(data.at(int(at)));
    if (minimumBits >= codeBitsLimit)
        return -1;
    return codesEnd(data, at + 1, minimumBits, wanted);
}

std::optional<QImage> regularGifFirstFrame(const QByteArray &data)
{
    // Some 40 KB of tables: on the heap, off the decoding thread's stack.
    const auto frame = std::make_unique<RegularFrame>(data);
    return frame->decode();
}

} // namespace Feedback
