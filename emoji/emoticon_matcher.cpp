/*
 * Matches ASCII emoticons at the start of UTF-16 text by trying every entry of a fixed list and
 * keeping the longest one that fits. It then returns the table entry that entry names, through at.
 * Length alone decides between overlapping emoticons.
 */
#include "emoji_matcher.h"

#include <cstring>

namespace Emoji {
namespace {

struct Emoticon {
    const char* text;
    int entry;  // index of the emoji in the table
};

constexpr Emoticon kEmoticons[] = {
    {"3(", 33},   {"3-)", 14},  {"8-)", 15},  {"8o", 52},   {"8|", 54},   {":'(", 58},
    {":((", 41},  {":-(", 32},  {":-)", 9},   {":-*", 19},  {":-D", 1},   {":-p", 20},
    {":X", 72},   {":]", 30},   {":_(", 61},  {":o", 56},   {":|", 46},   {";-)", 13},
    {";-P", 21},  {";o", 57},   {"<3", 1643}, {">((", 44},  {">(", 43},   {"B-)", 27},
    {"O:)", 10},  {"xD", 4},    {"}:)", 75},
};

bool startsWith(const ushort* begin, const ushort* end, const char* text, int textLength) {
    // The length is checked first, so nothing at or past end is read.
    if (end - begin < textLength)
        return false;
    for (int i = 0; i < textLength; ++i) {
        // Each UTF-16 unit is compared with the byte value, so only exact ASCII units match.
        if (begin[i] != static_cast<unsigned char>(text[i]))
            return false;
    }
    return true;
}

}  // namespace

const Entry* matchEmoticon(const ushort* begin, const ushort* end, int* length) {
    const Emoticon* best = nullptr;
    int bestLength = 0;
    for (const Emoticon& emoticon : kEmoticons) {
        const int textLength = static_cast<int>(std::strlen(emoticon.text));
        // Only a strictly longer match replaces the best. On the input ">((", the entry ">(("
        // beats ">(" because it is longer.
        if (textLength > bestLength && startsWith(begin, end, emoticon.text, textLength)) {
            best = &emoticon;
            bestLength = textLength;
        }
    }
    if (!best)
        return nullptr;
    if (length)
        *length = bestLength;
    // at returns null for an index out of range.
    return at(best->entry);
}

}  // namespace Emoji
