#include "feedback/gifframe.h"

#include "feedback/picturereader.h"

#include <algorithm>
#include <array>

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

// The pixels of the frame Qt's reader may draw: each row of it on the screen, whole. Qt makes
// a picture of the screen (of the frame's extent when the screen is ten times larger than the
// frame and than 2000), starts each row at the frame's left and moves to the next after its
// width (after each pixel when it has none); its interlaced passes end at the screen's bottom.
qint64 pixelsDrawn(const QByteArray &data, qint64 frame)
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
    if (left >= screenWidth || top >= screenHeight)
        return 0;
    return qint64(std::max(width, 1)) * (std::min(top + height, screenHeight) - top);
}

// Where the first frame's codes, from its first data sub-block at `at`, have stood for `wanted`
// pixels as Qt's reader decodes them: the end of that sub-block; or where they end; -1 when
// the data ends first. The table's state lives in locals: the walk runs once for every GIF.
qint64 codesEnd(const QByteArray &data, qint64 at, int minimumBits, qint64 wanted)
{
    const auto *bytes = reinterpret_cast<const quint8 *>(data.constData());
    const qint64 size = data.size();
    const int clear = 1 << minimumBits;
    // Each entry's string length: its prefix's plus one.
    std::array<int, tableSize> length{};
    std::fill(length.begin(), length.begin() + clear, 1);
    int codeBits = minimumBits + 1;
    int codeLimit = 2 * clear;
    int next = clear + 2;
    bool first = true;
    int previous = 0;
    quint32 bits = 0;
    int bitCount = 0;
    qint64 pixels = 0;
    while (pixels < wanted) {
        if (at >= size || bytes[at] == 0 || at + 1 + bytes[at] > size)
            return -1;
        const qint64 end = at + 1 + bytes[at];
        for (++at; at < end; ++at) {
            bits |= quint32(bytes[at]) << bitCount;
            bitCount += 8;
            while (bitCount >= codeBits) {
                const int code = int(bits & ((1u << codeBits) - 1));
                bits >>= codeBits;
                bitCount -= codeBits;
                if (code == clear) {
                    // Qt's reader resets the table only once a code has followed the clear.
                    if (!first) {
                        codeBits = minimumBits + 1;
                        codeLimit = 2 * clear;
                        next = clear + 2;
                    }
                    first = true;
                    continue;
                }
                // Qt's reader reads codes again 4,096 bytes after the end code: the frame
                // ends here.
                if (code == clear + 1)
                    return end;
                if (first) {
                    // Any code is taken as a colour here; one that is no colour would be the
                    // prefix of the next entry, from the table before the clear.
                    first = false;
                    previous = code;
                    ++pixels;
                    if (code >= clear)
                        return end;
                    continue;
                }
                // A code past the next entry is read as the next one, then kept as the prefix
                // of the one after, from the table before the clear.
                if (code > next)
                    return end;
                pixels += code == next ? length[size_t(previous)] + 1 : length[size_t(code)];
                if (next < tableSize) {
                    length[size_t(next)] = length[size_t(previous)] + 1;
                    if (++next >= codeLimit && codeLimit < tableSize) {
                        codeLimit *= 2;
                        ++codeBits;
                    }
                }
                previous = code;
            }
        }
    }
    return at;
}

} // namespace

qint64 gifFirstFrameEnd(const QByteArray &data)
{
    constexpr int screenEnd = 13;
    if (data.size() < screenEnd)
        return -1;
    qint64 at = screenEnd + colourTableBytes(quint8(data.at(10)));
    // Extensions before the frame; Qt's reader takes the first block of a graphic control or
    // application extension whatever its length says, 0 included.
    while (at + 1 < data.size() && data.at(int(at)) == '!') {
        const quint8 label = quint8(data.at(int(at) + 1));
        at += 2;
        if ((label == 0xF9 || label == 0xFF) && at < data.size())
            at += 1 + quint8(data.at(int(at)));
        at = subBlocksEnd(data, at);
        if (at < 0)
            return -1;
    }
    constexpr int descriptorSize = 10;
    if (at + descriptorSize >= data.size() || data.at(int(at)) != ',')
        return -1;
    const qint64 wanted = pixelsDrawn(data, at);
    at += descriptorSize + colourTableBytes(quint8(data.at(int(at) + 9)));
    if (at >= data.size())
        return -1;
    const int minimumBits = quint8(data.at(int(at)));
    if (minimumBits > codeBitsLimit)
        return -1;
    return codesEnd(data, at + 1, minimumBits, wanted);
}

} // namespace Feedback
