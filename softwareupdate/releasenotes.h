#pragma once

#include <QColor>
#include <QString>

namespace SoftwareUpdate {

struct Patch;

// The feed's note HTML reduced to what an offer needs: text, paragraphs and line breaks,
// lists, emphasis (b, strong, i, em) and links whose address is http or https. Every other
// tag is dropped with its attributes, keeping its text, except the contents of script,
// style, head, title, textarea and template, which go with the tag. Text is re-escaped,
// known-form character references are kept, and tags left open are closed at the end, so
// one note cannot reach into the next. Any thread.
[[nodiscard]] QString sanitizeNoteHtml(const QString &html);

// The offer's release-notes HTML: the requirement band when the patch names a minimum
// system version (in `pointSize`, tinted dark when `background` has an HSL lightness below
// 100, else light), then each note, sanitized, followed by a 12-pixel gap. The version is
// shown as text, never as markup. Any thread.
[[nodiscard]] QString releaseNotesHtml(const Patch &patch, int pointSize, const QColor &background);

} // namespace SoftwareUpdate
