#pragma once

#include <QChar>
#include <QString>
#include <QStringView>

namespace Base {

// What a text from outside hands to Qt's text layout at most. Qt lays out a long word and
// the shaper a long cluster of combining marks in more than linear time, on the GUI thread.
struct TextBounds
{
    // Marks (Mn, Mc, Me) kept after their base character: the limit of Unicode's Stream-Safe
    // Text Format (UAX #15). Later ones in the run are dropped.
    static constexpr int maxMarks = 30;
    // Characters without a place to break the line (white space or a zero-width space); a
    // longer run gets a zero-width space after every maxWordLength of them. A character
    // with its marks counts as one, so the break never parts them.
    static constexpr int maxWordLength = 64;
};

// An invisible place where a line may break.
constexpr QChar zeroWidthSpace(0x200B);

// Writes text to `out` within TextBounds and within `lengthLeft`, a length that the caller may
// share with other output of its own. A character (a surrogate pair is one), a kept mark and
// an inserted break each take one unit of it. `out` and `lengthLeft` must outlive the
// writer. Any thread; one writer is used by one thread at a time.
class BoundedTextWriter
{
public:
    BoundedTextWriter(QString &out, int &lengthLeft);

    // Adds `written`, the form in which `character` goes out: the character itself, or markup
    // that stands for it. A mark past TextBounds::maxMarks is dropped (true: the text goes
    // on). False when the length is used up: nothing was added and nothing more will be.
    [[nodiscard]] bool add(QStringView written, char32_t character);
    // The caller has broken the line itself (with markup): the word ends.
    void endWord() { mWordLength = 0; }
    // After add returned false on a mark: takes the character those marks belong to, and the
    // marks written with it, back out of `out`, so that no character ends without its marks.
    void dropCutCharacter();

private:
    bool take(int length);

    QString &mOut;
    int &mLengthLeft;
    int mWordLength = 0; // characters since the last place a line may break
    int mMarks = 0; // marks since the last character that is none
    // The last character that is no mark: where in mOut it begins, and the counts before it.
    int mCharacterStart;
    int mWordLengthBefore = 0;
    int mMarksBefore = 0;
    bool mCutInMarks = false; // add refused a mark
};

// `text` within TextBounds and at most `maxLength` units as BoundedTextWriter counts them
// (maxLength at least 1). A text that does not fit is cut after whole characters with their
// marks and ends in an ellipsis, within maxLength. Bounding the result again changes nothing.
// Any thread.
[[nodiscard]] QString boundedText(const QString &text, int maxLength);

} // namespace Base
