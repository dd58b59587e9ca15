// The emoji table as constant data, generated into emoji_data.cpp by
// tools/make_emoji_table.py. Readers mask the packed fields as documented below.
#pragma once

#include <QtGlobal>

namespace Emoji {

constexpr int kEntryCount = 2168;
constexpr int kTextPoolSize = 7584;
constexpr int kPickerCount = 1433;
constexpr int kCategoryCount = 7;
constexpr int kSpriteColumns = 40;

// Six little-endian bytes per entry.
struct PackedEntry {
    quint16 baseIndex;  // low 12 bits: 1-based index of the toned entry's base, 0 when none
    quint8 length;      // low 6 bits: UTF-16 units of the text in textPool
    quint8 column;      // low 6 bits: sprite column
    quint8 rowAndFlags; // bits 0-5 sprite row, bit 6 secondary flag, bit 7 has skin tones
    quint8 reserved;
};
static_assert(sizeof(PackedEntry) == 6, "the packed table is six bytes per entry");

// Entries in table order; each text starts where the previous one ends in textPool.
extern const PackedEntry packedEntries[kEntryCount];
extern const quint16 textPool[kTextPoolSize];
// Entry indices of the entries that are not skin-toned variants, ascending.
extern const quint16 pickerIndices[kPickerCount];
// Consecutive slices of pickerIndices, one per picker tab.
extern const qint32 categorySizes[kCategoryCount];

}  // namespace Emoji
