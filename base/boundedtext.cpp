#include "base/boundedtext.h"

namespace Base {

namespace {

constexpr QChar ellipsis(0x2026);

// Where Qt may break a line in text: white space and the zero-width space.
bool isBreak(char32_t c)
{
    return c == zeroWidthSpace.unicode() || c == ' ' || c == '\t' || c == '\n' || c == '\r'
        || c == '\f';
}

// Writes `text` until it ends (true) or the length is used up (false).
bool write(const QString &text, BoundedTextWriter &writer)
{
    const QStringView view(text);
    for (int i = 0; i < view.size();) {
        // A lone surrogate goes out as it is, a character of its own.
        const bool pair = view[i].isHighSurrogate() && i + 1 < view.size()
            && view[i + 1].isLowSurrogate();
        const int length = pair ? 2 : 1;
        const char32_t character = pair ? QChar::surrogateToUcs4(view[i], view[i + 1])
                                        : view[i].unicode();
        if (!writer.add(view.mid(i, length), character))
            return false;
        i += length;
    }
    return true;
}

} // namespace

BoundedTextWriter::BoundedTextWriter(QString &out, int &lengthLeft)
    : mOut(out)
    , mLengthLeft(lengthLeft)
    , mCharacterStart(out.size())
{ }

bool BoundedTextWriter::add(QStringView written, char32_t character)
{
    if (QChar::isMark(character)) {
        if (mMarks == TextBounds::maxMarks)
            return true;
        if (!take(1)) {
            mCutInMarks = true;
            return false;
        }
        mOut += written;
        ++mMarks;
        return true;
    }
    const bool breaks = isBreak(character);
    const bool wordFull = !breaks && mWordLength == TextBounds::maxWordLength;
    // The break goes in only with the character after it: a text never ends in one.
    if (!take(wordFull ? 2 : 1))
        return false;
    if (wordFull) {
        mOut += zeroWidthSpace;
        mWordLength = 0;
    }
    mCharacterStart = mOut.size();
    mWordLengthBefore = mWordLength;
    mMarksBefore = mMarks;
    mOut += written;
    mWordLength = breaks ? 0 : mWordLength + 1;
    mMarks = 0;
    return true;
}

void BoundedTextWriter::dropCutCharacter()
{
    if (!mCutInMarks)
        return;
    mOut.truncate(mCharacterStart);
    mWordLength = mWordLengthBefore;
    mMarks = mMarksBefore;
    mCutInMarks = false;
}

bool BoundedTextWriter::take(int length)
{
    if (mLengthLeft < length)
        return false;
    mLengthLeft -= length;
    return true;
}

QString boundedText(const QString &text, int maxLength)
{
    QString out;
    int lengthLeft = maxLength;
    BoundedTextWriter whole(out, lengthLeft);
    if (write(text, whole))
        return out;
    // Cut: written again shorter, so that the ellipsis fits after what is kept, with the
    // break it may need.
    for (int reserve = 1;; ++reserve) {
        out.clear();
        lengthLeft = maxLength - reserve;
        BoundedTextWriter cut(out, lengthLeft);
        (void)write(text, cut);
        cut.dropCutCharacter();
        lengthLeft += reserve;
        if (cut.add(QStringView(&ellipsis, 1), ellipsis.unicode()))
            return out;
    }
}

} // namespace Base
