// The emoji table: 2168 emoji sequences in picker order, with their sprite cells, and the
// picker list of the 1433 entries that are not skin-toned variants, in seven categories.
//
// The table is built from constant data once, on first use by any function here or in
// emoji_matcher.h; that first use may happen on several threads at once. Every pointer
// handed out points into the table, is never owned by the caller and stays valid until
// the program ends. After the build every function only reads shared data.
#pragma once

#include <QString>

#include <vector>

namespace Emoji {

struct Entry {
    QString text;  // UTF-16 text; refers to the constant pool without a copy
    qint16 column = 0;
    qint16 row = 0;
    bool secondaryFlag = false;
    bool hasSkinTones = false;  // the next five entries are its toned variants
    const Entry* base = nullptr;  // the entry this one is a skin-toned variant of, or null
};

// Builds the table now rather than on first use. Later calls do nothing.
void Init();

// Null when index is outside 0 to 2167.
[[nodiscard]] const Entry* at(int index);

// Picker entries of a category 0 to 6; 0 and an empty list for any other value.
[[nodiscard]] int categorySize(int category);
[[nodiscard]] std::vector<const Entry*> category(int category);

// The slice of the picker list that QVector::mid(offset, count) would select.
// Throws std::length_error for a negative count.
[[nodiscard]] std::vector<const Entry*> pickerSlice(int offset, int count);

// All 1433 picker entries in picker order.
[[nodiscard]] std::vector<const Entry*> all();

}  // namespace Emoji
