#pragma once

#include <QChar>
#include <QString>
#include <QStringView>

#include <vector>

namespace Base {

// What a text from outside hands to Qt's text layout at most. Qt lays out a long word and
// the shaper a long cluster of combining marks in more than linear time, on the GUI thread.
struct TextBounds
{
    // Characters kept in one cluster that Qt cannot break, after its first: marks (Mn, Mc,
    // Me) and the other characters that extend a grapheme cluster (joiners, emoji
    // modifiers, tag characters, a pictograph after a zero-width joiner, Hangul jamo that
    // continue a syllable, a run of prepended concatenation marks, an Indic, Khmer or Myanmar
    // consonant after a virama): the limit of Unicode's Stream-Safe Text Format (UAX #15).
    // Later ones in the run are dropped.
    static constexpr int maxMarks = 30;
    // Of those, the ones that take a width of their own (spacing marks, emoji and emoji
    // modifiers, Hangul jamo, prepended marks, consonants, and the marks that a pile draws on
    // dotted circles: Khmer signs, coengs and Myanmar viramas after no consonant, the Tifinagh
    // joiner): 30 of them draw wider than a view of the notes' 460 pixels; 8 stay well within
    // a card's line. The rest of a conjunct after its last consonant kept is dropped with it.
    static constexpr int maxWideMarks = 8;
    // Characters without a place to break the line (white space or a zero-width space); a
    // longer run gets a zero-width space after every maxWordLength of them. A character
    // with its marks counts as one, so the break never parts them.
    static constexpr int maxWordLength = 64;
};

// An invisible place where a line may break.
constexpr QChar zeroWidthSpace(0x200B);

// Whether the layout may draw `character` from a colour emoji font: pictographs, regional
// indicators, emoji modifiers, the keycap mark. Each such glyph costs a bitmap's decoding.
[[nodiscard]] bool isEmojiCharacter(char32_t character);

// Writes text to `out` within TextBounds and within `lengthLeft`, a length that the caller may
// share with other output of its own. A character (a surrogate pair is one), a kept mark and
// an inserted break each take one unit of it, an emoji character (isEmojiCharacter)
// `emojiLength` units. A bidi embedding, override or isolate that the text opens takes two:
// the second is kept for its closing, which closeDirections writes if the text does not.
// `out` and `lengthLeft` must outlive the writer. Any thread; one writer is used by one
// thread at a time.
class BoundedTextWriter
{
public:
    BoundedTextWriter(QString &out, int &lengthLeft, int emojiLength = 1);

    // Adds `written`, the form in which `character` goes out: the character itself, or markup
    // that stands for it. A mark past TextBounds::maxMarks is dropped (true: the text goes
    // on). False when the length is used up: nothing was added and nothing more will be.
    [[nodiscard]] bool add(QStringView written, char32_t character);
    // The caller has broken the line itself (with markup): the word ends.
    void endWord() { mWordLength = 0; }
    // After add returned false on a mark: takes the character those marks belong to, and the
    // marks written with it, back out of `out`, so that no character ends without its marks.
    void dropCutCharacter();
    // Closes the embeddings, overrides and isolates the text left open, innermost first, so
    // that nothing after it changes direction. Takes no length (add kept it). Writing may go
    // on after it.
    void closeDirections();

private:
    // How a character stands to the cluster before it: starts a new one, extends it (counted
    // against TextBounds), or is the base that ends a run of prepended marks (not counted).
    enum class Joining { Starts, Extends, Ends };
    // What the last character kept tells about the next one.
    // A pictograph, with extenders after it, and then a joiner.
    enum class Last {
        Other,
        Prepend,
        Pictograph,
        PictographJoiner,
        HangulL,
        HangulV,
        HangulT,
        HangulLV,
        HangulLVT,
        IndicConsonant, // with its nukta
        Virama, // after a consonant
        SinhalaVirama,
        ViramaJoiner,
        KhmerConsonant,
        KhmerCoeng,
        MyanmarConsonant,
        MyanmarVirama,
        ConjunctCut // a consonant of the conjunct dropped: its rest is dropped too
    };

    Joining joining(char32_t character) const;
    bool addToCluster(QStringView written, char32_t character, int length, bool counted);
    void setLast(char32_t character);
    bool take(int length);

    QString &mOut;
    int &mLengthLeft;
    const int mEmojiLength;
    int mWordLength = 0; // characters since the last place a line may break
    int mMarks = 0; // characters extending the current cluster
    int mWideMarks = 0; // of them, those that take a width of their own
    Last mLast = Last::Other;
    // The first character of the current cluster: where in mOut it begins, and the counts
    // and state before it.
    int mCharacterStart;
    int mWordLengthBefore = 0;
    int mMarksBefore = 0;
    int mWideMarksBefore = 0;
    Last mLastBefore = Last::Other;
    bool mCutInMarks = false; // add refused a mark
    // The embeddings and overrides (false) and isolates (true) open, innermost last, and how
    // many of them are isolates.
    std::vector<bool> mDirections;
    int mIsolates = 0;
};

// `text` within TextBounds and at most `maxLength` units as BoundedTextWriter counts them
// (maxLength at least 1). A text that does not fit is cut after whole characters with their
// marks and ends in an ellipsis, within maxLength. Every bidi embedding, override and isolate
// the text leaves open is closed at its end, within maxLength. A text within the bounds that
// closes what it opens comes out as it is; bounding the result again changes nothing.
// Any thread.
[[nodiscard]] QString boundedText(const QString &text, int maxLength);

} // namespace Base
