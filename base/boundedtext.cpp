#include "base/boundedtext.h"

#include <algorithm>
#include <iterator>

namespace Base {

namespace {

constexpr QChar ellipsis(0x2026);
constexpr char32_t zeroWidthJoiner = 0x200D;
constexpr char32_t popDirectionalFormatting = 0x202C;
constexpr char32_t popDirectionalIsolate = 0x2069;
constexpr char32_t dottedCircle = 0x25CC;
constexpr char32_t sinhalaVirama = 0x0DCA;

// Where Qt may break a line in text: white space and the zero-width space.
bool isBreak(char32_t c)
{
    return c == zeroWidthSpace.unicode() || c == ' ' || c == '\t' || c == '\n' || c == '\r'
        || c == '\f';
}

bool inRange(char32_t c, char32_t first, char32_t last)
{
    return c >= first && c <= last;
}

// Whether `c` is in one of `runs`, sorted {first, last} pairs.
template<typename Runs>
bool inRuns(const Runs &runs, char32_t c)
{
    const auto after = std::upper_bound(std::begin(runs), std::end(runs), c,
                                        [](char32_t c, const auto &run) { return c < run.first; });
    return after != std::begin(runs) && c <= std::prev(after)->last;
}

// Unicode's grapheme cluster rules keep these after the character before them (Extend,
// SpacingMark, ZWJ), besides the marks.
bool isExtender(char32_t c)
{
    return QChar::isMark(c) || c == 0x200C || c == zeroWidthJoiner
        || inRange(c, 0x1F3FB, 0x1F3FF) || inRange(c, 0xE0020, 0xE007F)
        || inRange(c, 0xFF9E, 0xFF9F) || c == 0x0E33 || c == 0x0EB3;
}

// Extended_Pictographic (Unicode's emoji-data.txt), first and last of each run. Qt keeps such a
// character in the cluster before it when that holds a pictograph and ends in a zero-width
// joiner. This is the whole set, code points kept for future pictographs included, not only
// the ones drawn in colour (isEmojiCharacter).
constexpr struct
{
    char32_t first;
    char32_t last;
} pictographs[] = {
    {0x00A9, 0x00A9}, {0x00AE, 0x00AE}, {0x203C, 0x203C}, {0x2049, 0x2049}, {0x2122, 0x2122},
    {0x2139, 0x2139}, {0x2194, 0x2199}, {0x21A9, 0x21AA}, {0x231A, 0x231B}, {0x2328, 0x2328},
    {0x2388, 0x2388}, {0x23CF, 0x23CF}, {0x23E9, 0x23F3}, {0x23F8, 0x23FA}, {0x24C2, 0x24C2},
    {0x25AA, 0x25AB}, {0x25B6, 0x25B6}, {0x25C0, 0x25C0}, {0x25FB, 0x25FE}, {0x2600, 0x2605},
    {0x2607, 0x2612}, {0x2614, 0x2685}, {0x2690, 0x2705}, {0x2708, 0x2712}, {0x2714, 0x2714},
    {0x2716, 0x2716}, {0x271D, 0x271D}, {0x2721, 0x2721}, {0x2728, 0x2728}, {0x2733, 0x2734},
    {0x2744, 0x2744}, {0x2747, 0x2747}, {0x274C, 0x274C}, {0x274E, 0x274E}, {0x2753, 0x2755},
    {0x2757, 0x2757}, {0x2763, 0x2767}, {0x2795, 0x2797}, {0x27A1, 0x27A1}, {0x27B0, 0x27B0},
    {0x27BF, 0x27BF}, {0x2934, 0x2935}, {0x2B05, 0x2B07}, {0x2B1B, 0x2B1C}, {0x2B50, 0x2B50},
    {0x2B55, 0x2B55}, {0x3030, 0x3030}, {0x303D, 0x303D}, {0x3297, 0x3297}, {0x3299, 0x3299},
    {0x1F000, 0x1F0FF}, {0x1F10D, 0x1F10F}, {0x1F12F, 0x1F12F}, {0x1F16C, 0x1F171},
    {0x1F17E, 0x1F17F}, {0x1F18E, 0x1F18E}, {0x1F191, 0x1F19A}, {0x1F1AD, 0x1F1E5},
    {0x1F201, 0x1F20F}, {0x1F21A, 0x1F21A}, {0x1F22F, 0x1F22F}, {0x1F232, 0x1F23A},
    {0x1F23C, 0x1F23F}, {0x1F249, 0x1F3FA}, {0x1F400, 0x1F53D}, {0x1F546, 0x1F64F},
    {0x1F680, 0x1F6FF}, {0x1F774, 0x1F77F}, {0x1F7D5, 0x1F7FF}, {0x1F80C, 0x1F80F},
    {0x1F848, 0x1F84F}, {0x1F85A, 0x1F85F}, {0x1F888, 0x1F88F}, {0x1F8AE, 0x1F8FF},
    {0x1F90C, 0x1F93A}, {0x1F93C, 0x1F945}, {0x1F947, 0x1FAFF}, {0x1FC00, 0x1FFFD}};

bool isPictograph(char32_t c)
{
    return inRuns(pictographs, c);
}

// Prepended concatenation marks and the like (Prepend): they keep the character after them.
bool isPrepend(char32_t c)
{
    return inRange(c, 0x0600, 0x0605) || c == 0x06DD || c == 0x070F || inRange(c, 0x0890, 0x0891)
        || c == 0x08E2 || c == 0x0D4E || c == 0x110BD || c == 0x110CD
        || inRange(c, 0x111C2, 0x111C3) || c == 0x1193F || c == 0x11941 || c == 0x11A3A
        || inRange(c, 0x11A84, 0x11A89) || c == 0x11D46 || c == 0x11F02;
}

// Consonants of the Indic scripts from Devanagari to Malayalam, and the dotted circle that
// stands for one: Qt lays out such a consonant after a virama in the cluster before it, a
// conjunct. (Qt's own syllable rules, not Unicode's grapheme clusters.)
constexpr struct
{
    char32_t first;
    char32_t last;
} indicConsonants[] = {
    {0x0915, 0x0939}, {0x0958, 0x095F}, {0x097B, 0x097F}, {0x0995, 0x09A8}, {0x09AA, 0x09B0},
    {0x09B2, 0x09B2}, {0x09B6, 0x09B9}, {0x09CE, 0x09CE}, {0x09DC, 0x09DD}, {0x09DF, 0x09DF},
    {0x09F0, 0x09F1}, {0x0A15, 0x0A28}, {0x0A2A, 0x0A30}, {0x0A32, 0x0A33}, {0x0A35, 0x0A36},
    {0x0A38, 0x0A39}, {0x0A59, 0x0A5C}, {0x0A5E, 0x0A5E}, {0x0A72, 0x0A73}, {0x0A95, 0x0AA8},
    {0x0AAA, 0x0AB0}, {0x0AB2, 0x0AB3}, {0x0AB5, 0x0AB9}, {0x0B15, 0x0B28}, {0x0B2A, 0x0B30},
    {0x0B32, 0x0B33}, {0x0B35, 0x0B39}, {0x0B5C, 0x0B5D}, {0x0B5F, 0x0B5F}, {0x0B71, 0x0B71},
    {0x0B95, 0x0B95}, {0x0B99, 0x0B9A}, {0x0B9C, 0x0B9C}, {0x0B9E, 0x0B9F}, {0x0BA3, 0x0BA4},
    {0x0BA8, 0x0BAA}, {0x0BAE, 0x0BB9}, {0x0C15, 0x0C28}, {0x0C2A, 0x0C33}, {0x0C35, 0x0C39},
    {0x0C95, 0x0CA8}, {0x0CAA, 0x0CB3}, {0x0CB5, 0x0CB9}, {0x0CDE, 0x0CDE}, {0x0D15, 0x0D28},
    {0x0D2A, 0x0D39}, {dottedCircle, dottedCircle}};

bool isIndicConsonant(char32_t c)
{
    return inRuns(indicConsonants, c);
}

// Sinhala joins a consonant after its virama only with a zero-width joiner between them.
bool isSinhalaConsonant(char32_t c)
{
    return inRange(c, 0x0D9A, 0x0DB1) || inRange(c, 0x0DB3, 0x0DBB) || c == 0x0DBD
        || inRange(c, 0x0DC0, 0x0DC6);
}

bool isVirama(char32_t c)
{
    return c == 0x094D || c == 0x09CD || c == 0x0A4D || c == 0x0ACD || c == 0x0B4D
        || c == 0x0BCD || c == 0x0C4D || c == 0x0CCD || c == 0x0D4D || c == sinhalaVirama;
}

// Khmer and Myanmar stack a consonant after a coeng or a virama under the one before it; the
// shaper keeps the whole stack in one cluster.
bool isKhmerConsonant(char32_t c)
{
    return inRange(c, 0x1780, 0x17B3);
}

bool isMyanmarConsonant(char32_t c)
{
    return inRange(c, 0x1000, 0x1009) || inRange(c, 0x100B, 0x101F);
}

constexpr char32_t khmerCoeng = 0x17D2;
constexpr char32_t myanmarVirama = 0x1039;

// Whatever goes on a conjunct: dropped with the consonant it was cut at.
bool isConjunctPart(char32_t c)
{
    return isIndicConsonant(c) || isSinhalaConsonant(c) || isKhmerConsonant(c)
        || isMyanmarConsonant(c) || isVirama(c) || c == khmerCoeng || c == myanmarVirama
        || c == zeroWidthJoiner;
}

bool isNukta(char32_t c)
{
    return c == 0x093C || c == 0x09BC || c == 0x0A3C || c == 0x0ABC || c == 0x0B3C
        || c == 0x0CBC;
}

// Controls end a cluster whatever stands before them.
bool isControl(char32_t c)
{
    switch (QChar::category(c)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        return false;
    }
}

enum class Hangul { None, L, V, T, LV, LVT };

Hangul hangulOf(char32_t c)
{
    if (inRange(c, 0x1100, 0x115F) || inRange(c, 0xA960, 0xA97C))
        return Hangul::L;
    if (inRange(c, 0x1160, 0x11A7) || inRange(c, 0xD7B0, 0xD7C6))
        return Hangul::V;
    if (inRange(c, 0x11A8, 0x11FF) || inRange(c, 0xD7CB, 0xD7FB))
        return Hangul::T;
    if (inRange(c, 0xAC00, 0xD7A3))
        return (c - 0xAC00) % 28 == 0 ? Hangul::LV : Hangul::LVT;
    return Hangul::None;
}

// Extenders that draw a glyph of their own beside the character before them, or, piled up,
// each on a dotted circle of its own (Khmer signs, the Tifinagh joiner).
bool isWide(char32_t c)
{
    return QChar::category(c) == QChar::Mark_SpacingCombining || inRange(c, 0x17B4, 0x17D1)
        || c == 0x17D3 || c == 0x17DD || c == 0x2D7F || isEmojiCharacter(c)
        || isPictograph(c) || isIndicConsonant(c) || isSinhalaConsonant(c)
        || isKhmerConsonant(c) || isMyanmarConsonant(c)
        || hangulOf(c) != Hangul::None || isPrepend(c) || c == 0x0E33 || c == 0x0EB3
        || inRange(c, 0xFF9E, 0xFF9F);
}

enum class Direction { None, OpensEmbedding, OpensIsolate, ClosesEmbedding, ClosesIsolate };

Direction directionOf(char32_t c)
{
    if (inRange(c, 0x202A, 0x202B) || inRange(c, 0x202D, 0x202E))
        return Direction::OpensEmbedding;
    if (inRange(c, 0x2066, 0x2068))
        return Direction::OpensIsolate;
    if (c == popDirectionalFormatting)
        return Direction::ClosesEmbedding;
    if (c == popDirectionalIsolate)
        return Direction::ClosesIsolate;
    return Direction::None;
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

bool isEmojiCharacter(char32_t c)
{
    return inRange(c, 0x1F000, 0x1FAFF) || inRange(c, 0x2300, 0x23FF)
        || inRange(c, 0x2600, 0x27BF) || inRange(c, 0x2B00, 0x2BFF) || inRange(c, 0x25FB, 0x25FE)
        || inRange(c, 0x2934, 0x2935) || c == 0x20E3 || c == 0x3030 || c == 0x303D
        || c == 0x3297 || c == 0x3299;
}

BoundedTextWriter::BoundedTextWriter(QString &out, int &lengthLeft, int emojiLength)
    : mOut(out)
    , mLengthLeft(lengthLeft)
    , mEmojiLength(emojiLength)
    , mCharacterStart(out.size())
{ }

BoundedTextWriter::Joining BoundedTextWriter::joining(char32_t c) const
{
    if (isBreak(c))
        return Joining::Starts;
    if (isExtender(c))
        return Joining::Extends;
    // A pictograph joined by ZWJ to a cluster that holds one stays in it.
    if (mLast == Last::PictographJoiner && isPictograph(c))
        return Joining::Extends;
    // A consonant after a virama makes a conjunct with the consonant before it.
    // The dotted circle takes the script of the virama, and Sinhala wants a joiner.
    if ((mLast == Last::Virama && isIndicConsonant(c))
        || (mLast == Last::SinhalaVirama && isIndicConsonant(c) && c != dottedCircle)
        || (mLast == Last::ViramaJoiner && (isIndicConsonant(c) || isSinhalaConsonant(c)))
        || (mLast == Last::KhmerCoeng && isKhmerConsonant(c))
        || (mLast == Last::MyanmarVirama && isMyanmarConsonant(c)))
        return Joining::Extends;
    switch (hangulOf(c)) {
    case Hangul::L:
        if (mLast == Last::HangulL)
            return Joining::Extends;
        break;
    case Hangul::V:
    case Hangul::LV:
    case Hangul::LVT:
        if (mLast == Last::HangulL
            || (hangulOf(c) == Hangul::V && (mLast == Last::HangulV || mLast == Last::HangulLV)))
            return Joining::Extends;
        break;
    case Hangul::T:
        if (mLast == Last::HangulV || mLast == Last::HangulLV || mLast == Last::HangulT
            || mLast == Last::HangulLVT)
            return Joining::Extends;
        break;
    case Hangul::None:
        break;
    }
    if (isPrepend(c))
        return mLast == Last::Prepend ? Joining::Extends : Joining::Starts;
    if (mLast == Last::Prepend && !isControl(c))
        return Joining::Ends;
    return Joining::Starts;
}

bool BoundedTextWriter::add(QStringView written, char32_t character)
{
    if (mLast == Last::ConjunctCut && (isConjunctPart(character) || isNukta(character)))
        return true;
    const int length = isEmojiCharacter(character) ? mEmojiLength : 1;
    const Joining join = joining(character);
    if (join != Joining::Starts)
        return addToCluster(written, character, length, join == Joining::Extends);

    const Direction direction = directionOf(character);
    const bool closesOpen = (direction == Direction::ClosesEmbedding && !mDirections.empty()
                             && !mDirections.back())
        || (direction == Direction::ClosesIsolate && mIsolates > 0);
    const bool opens =
        direction == Direction::OpensEmbedding || direction == Direction::OpensIsolate;
    // Bidi controls draw nothing: they take no place in a word.
    const bool invisible = direction != Direction::None;
    const bool breaks = isBreak(character);
    const bool wordFull = !breaks && !invisible && mWordLength == TextBounds::maxWordLength;
    // The break goes in only with the character after it: a text never ends in one. A
    // closing that matches an opening uses the unit its opening kept for it.
    if (!take((wordFull ? 1 : 0) + (closesOpen ? 0 : length) + (opens ? 1 : 0)))
        return false;
    if (wordFull) {
        mOut += zeroWidthSpace;
        mWordLength = 0;
    }
    mCharacterStart = mOut.size();
    mWordLengthBefore = mWordLength;
    mMarksBefore = mMarks;
    mWideMarksBefore = mWideMarks;
    mLastBefore = mLast;
    mOut += written;
    if (!invisible)
        mWordLength = breaks ? 0 : mWordLength + 1;
    mMarks = 0;
    mWideMarks = 0;
    setLast(character);

    if (opens) {
        mDirections.push_back(direction == Direction::OpensIsolate);
        mIsolates += direction == Direction::OpensIsolate ? 1 : 0;
    } else if (closesOpen && direction == Direction::ClosesEmbedding) {
        mDirections.pop_back();
    } else if (closesOpen) {
        // A PDI closes the embeddings inside its isolate too: their kept units are free.
        for (; !mDirections.back(); mDirections.pop_back())
            ++mLengthLeft;
        mDirections.pop_back();
        --mIsolates;
    }
    if (invisible) {
        // A control is a cluster of its own: marks after it have no base to be cut with.
        mCharacterStart = mOut.size();
        mWordLengthBefore = mWordLength;
        mMarksBefore = mMarks;
        mWideMarksBefore = mWideMarks;
        mLastBefore = mLast;
    }
    return true;
}

bool BoundedTextWriter::addToCluster(QStringView written, char32_t character, int length,
                                     bool counted)
{
    // A coeng or Myanmar virama with no consonant before it draws a dotted circle.
    const bool stackedOnNothing = (character == khmerCoeng || character == myanmarVirama)
        && mLast != Last::KhmerConsonant && mLast != Last::MyanmarConsonant;
    const bool wide = counted && (isWide(character) || stackedOnNothing);
    if ((counted && mMarks == TextBounds::maxMarks)
        || (wide && mWideMarks == TextBounds::maxWideMarks)) {
        // Qt parts two viramas: the rest of a conjunct goes with the consonant dropped.
        if (mLast == Last::Virama || mLast == Last::SinhalaVirama
            || mLast == Last::ViramaJoiner || mLast == Last::KhmerCoeng
            || mLast == Last::MyanmarVirama)
            mLast = Last::ConjunctCut;
        return true;
    }
    if (!take(length)) {
        mCutInMarks = true;
        return false;
    }
    mOut += written;
    if (counted)
        ++mMarks;
    if (wide)
        ++mWideMarks;
    setLast(character);
    return true;
}

void BoundedTextWriter::setLast(char32_t character)
{
    if (isPrepend(character)) {
        mLast = Last::Prepend;
        return;
    }
    // Qt looks back over the extenders (and only them) for the pictograph before a joiner.
    // Any extender keeps the state here, and joiners after the first too: the writer may
    // join more than Qt, never less.
    const bool pictographic = mLast == Last::Pictograph || mLast == Last::PictographJoiner;
    if (character == zeroWidthJoiner && pictographic) {
        mLast = Last::PictographJoiner;
        return;
    }
    if (isPictograph(character) || (pictographic && isExtender(character))) {
        mLast = Last::Pictograph;
        return;
    }
    if (isIndicConsonant(character) || isSinhalaConsonant(character)
        || (mLast == Last::IndicConsonant && isNukta(character))) {
        mLast = Last::IndicConsonant;
        return;
    }
    if (isKhmerConsonant(character)) {
        mLast = Last::KhmerConsonant;
        return;
    }
    if (isMyanmarConsonant(character)) {
        mLast = Last::MyanmarConsonant;
        return;
    }
    // Whatever stands before it, the shaper stacks the consonant after a coeng or a Myanmar
    // virama.
    if (character == khmerCoeng) {
        mLast = Last::KhmerCoeng;
        return;
    }
    if (character == myanmarVirama) {
        mLast = Last::MyanmarVirama;
        return;
    }
    if (mLast == Last::IndicConsonant && isVirama(character)) {
        mLast = character == sinhalaVirama ? Last::SinhalaVirama : Last::Virama;
        return;
    }
    if ((mLast == Last::Virama || mLast == Last::SinhalaVirama)
        && character == zeroWidthJoiner) {
        mLast = Last::ViramaJoiner;
        return;
    }
    switch (hangulOf(character)) {
    case Hangul::L: mLast = Last::HangulL; break;
    case Hangul::V: mLast = Last::HangulV; break;
    case Hangul::T: mLast = Last::HangulT; break;
    case Hangul::LV: mLast = Last::HangulLV; break;
    case Hangul::LVT: mLast = Last::HangulLVT; break;
    case Hangul::None: mLast = Last::Other; break;
    }
}

void BoundedTextWriter::dropCutCharacter()
{
    if (!mCutInMarks)
        return;
    mOut.truncate(mCharacterStart);
    mWordLength = mWordLengthBefore;
    mMarks = mMarksBefore;
    mWideMarks = mWideMarksBefore;
    mLast = mLastBefore;
    mCutInMarks = false;
}

void BoundedTextWriter::closeDirections()
{
    if (mDirections.empty())
        return;
    for (; !mDirections.empty(); mDirections.pop_back())
        mOut += QChar(mDirections.back() ? popDirectionalIsolate : popDirectionalFormatting);
    mIsolates = 0;
    // As add would leave it after a closing.
    mMarks = 0;
    mWideMarks = 0;
    mLast = Last::Other;
    mCharacterStart = mOut.size();
    mWordLengthBefore = mWordLength;
    mMarksBefore = mMarks;
    mWideMarksBefore = mWideMarks;
    mLastBefore = mLast;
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
    if (write(text, whole)) {
        whole.closeDirections();
        return out;
    }
    // Cut: written again shorter, so that the ellipsis fits after what is kept, with the
    // break it may need.
    for (int reserve = 1;; ++reserve) {
        out.clear();
        lengthLeft = maxLength - reserve;
        BoundedTextWriter cut(out, lengthLeft);
        (void)write(text, cut);
        cut.dropCutCharacter();
        lengthLeft += reserve;
        if (cut.add(QStringView(&ellipsis, 1), ellipsis.unicode())) {
            cut.closeDirections();
            return out;
        }
    }
}

} // namespace Base
