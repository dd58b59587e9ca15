// Finding emoji in text by longest match against the emoji table (emoji_table.h).
// The matchers keep no state and allocate nothing; all three may run on any thread at the
// same time, and the first call builds the table if nothing has yet.
#pragma once

#include "emoji_table.h"

#include <string>
#include <vector>

namespace Emoji {

// The entry whose input form is the longest prefix of [begin, end), or null. An input form
// is the entry's text without U+FE0F, with one optional U+FE0F after any unit. On a match
// the number of units consumed is stored through length when it is not null; otherwise the
// int is left alone. Never reads at or past end.
[[nodiscard]] const Entry* matchSequence(const ushort* begin, const ushort* end, int* length);

// Like matchSequence, over 27 ASCII emoticons such as ":-)" and "<3", longest first; gives
// the entry of the emoji that stands for the emoticon.
[[nodiscard]] const Entry* matchEmoticon(const ushort* begin, const ushort* end, int* length);

// The emoji sequences of a UTF-8 text in order, each as the table's own text in UTF-8.
// Malformed UTF-8 is dropped before the scan, and units that start no sequence are skipped.
[[nodiscard]] std::vector<std::string> split(const std::string& text);

}  // namespace Emoji
