#pragma once

#include <QColor>
#include <QString>

namespace SoftwareUpdate {

struct Patch;

// What the notes hand to the text layout at most, whatever the feed holds. Qt lays out a long
// line, a long word, many list items and deep nesting in more than linear time, and the
// offer's window waits for it.
struct NoteBounds
{
    // Units of length, all notes together: a character of text or a character reference
    // takes one, an emoji character (Base::isEmojiCharacter) emojiLength, a kept opening tag
    // tagLength, a note's gap gapLength. Closing tags take none.
    static constexpr int maxLength = 32768;
    // A colour emoji glyph takes Qt's layout 0.5 to 2.5 ms (its bitmap is decoded each
    // time), against some 0.003 ms for a letter: notes of nothing but emoji keep to 128 of
    // them, which the offer lays out in about 0.3 s.
    static constexpr int emojiLength = 256;
    static constexpr int tagLength = 8;
    static constexpr int gapLength = 16;
    // Kept tags open at once; deeper ones are passed over, their text kept.
    static constexpr int maxDepth = 16;
    // Characters of the minimum system version in the requirement band, outside maxLength:
    // a version takes a few, and the band is one line of the notes' width.
    static constexpr int maxRequirementLength = 64;
};

// The feed's note HTML reduced to what an offer needs: text, paragraphs and line breaks,
// lists, emphasis (b, strong, i, em) and links whose address is http or https. Every other
// tag is dropped with its attributes, keeping its text, except the contents of script,
// style, head, title, textarea and template, which go with the tag. Text is re-escaped,
// known-form character references are kept, and tags left open are closed at the end, so
// one note cannot reach into the next. Within NoteBounds: what passes maxLength is cut. Text
// is within Base::TextBounds (a line or block tag is a place to break the line too), and the
// bidi embeddings, overrides and isolates it leaves open are closed before the next tag.
// Sanitizing the result again changes nothing. Any thread.
[[nodiscard]] QString sanitizeNoteHtml(const QString &html);

// The offer's release-notes HTML: the requirement band when the patch names a minimum
// system version (in `pointSize`, tinted dark when `background` has an HSL lightness below
// 100, else light), then each note, sanitized, followed by a 12-pixel gap. The notes share
// NoteBounds::maxLength: the last one shown may be cut, later ones are left out. The version
// is shown as text, never as markup, bounded by Base::boundedText to
// NoteBounds::maxRequirementLength. Any thread.
[[nodiscard]] QString releaseNotesHtml(const Patch &patch, int pointSize, const QColor &background);

} // namespace SoftwareUpdate
