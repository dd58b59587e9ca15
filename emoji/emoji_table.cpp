/*
 * Unpacks the generated constant arrays into Entry records once and serves every lookup from them.
 * buildEntries walks the packed entries in order, slicing each text out of textPool at a running
 * offset and linking toned variants to their base through pointers into the same vector.
 * pickerSlice maps picker positions through pickerIndices to entries, and category builds its
 * seven lists from consecutive slices. Every function reaches the table through builtEntries, so
 * the first call from anywhere builds it.
 */
#include "emoji_table.h"

#include "emoji_data.h"
#include "emoji_table_p.h"

#include <array>
#include <stdexcept>

namespace Emoji {
namespace {

std::vector<Entry> buildEntries() {
    std::vector<Entry> entries;
    // Reserved up front: base pointers taken during the walk must stay valid.
    entries.reserve(kEntryCount);
    int position = 0;
    for (const PackedEntry& packed : packedEntries) {
        // The masks keep only the documented bits: 12 for the base index and 6 each for length,
        // column and row.
        const int baseIndex = packed.baseIndex & 0x0FFF;
        const int length = packed.length & 0x3F;
        Entry entry;
        // fromRawData points the string at the constant pool without copying, so the text lives as
        // long as the program.
        entry.text = QString::fromRawData(reinterpret_cast<const QChar*>(textPool + position),
                                          length);
        entry.column = packed.column & 0x3F;
        entry.row = packed.rowAndFlags & 0x3F;
        entry.secondaryFlag = (packed.rowAndFlags & 0x40) != 0;
        entry.hasSkinTones = (packed.rowAndFlags & 0x80) != 0;
        // The base index is 1-based: a base index of 3 gives entries.data() + 2, and the reserved
        // capacity keeps that address valid while later entries are pushed.
        entry.base = baseIndex == 0 ? nullptr : entries.data() + (baseIndex - 1);
        entries.push_back(std::move(entry));
        position += length;
    }
    return entries;
}

// QVector::mid's rules for a list of `size` elements; false when the slice is empty.
bool clampSlice(int size, int& offset, int& count) {
    if (offset >= size)
        return false;
    if (offset < 0) {
        // A negative offset whose count reaches the end selects the whole list.
        if (count + offset >= size) {
            offset = 0;
            count = size;
            return true;
        }
        if (count + offset <= 0)
            return false;
        count += offset;
        offset = 0;
    } else if (count > size - offset) {
        count = size - offset;
    }
    return count > 0;
}

}  // namespace

const std::vector<Entry>& builtEntries() {
    static const std::vector<Entry> entries = buildEntries();
    return entries;
}

void Init() {
    (void)builtEntries();
}

const Entry* at(int index) {
    const std::vector<Entry>& entries = builtEntries();
    if (index < 0 || index >= static_cast<int>(entries.size()))
        return nullptr;
    return &entries[index];
}

int categorySize(int category) {
    if (category < 0 || category >= kCategoryCount)
        return 0;
    return categorySizes[category];
}

std::vector<const Entry*> category(int category) {
    if (category < 0 || category >= kCategoryCount)
        return {};
    // Built once, on the first call with a valid category. Each list is the picker slice that
    // starts where the previous category ended.
    static const auto lists = [] {
        std::array<std::vector<const Entry*>, kCategoryCount> result;
        int start = 0;
        for (int c = 0; c < kCategoryCount; ++c) {
            result[c] = pickerSlice(start, categorySizes[c]);
            start += categorySizes[c];
        }
        return result;
    }();
    return lists[category];
}

std::vector<const Entry*> pickerSlice(int offset, int count) {
    // Checked before clamping, so a negative count throws even when the slice would be empty.
    if (count < 0)
        throw std::length_error("Emoji::pickerSlice: negative count");
    const Entry* const first = builtEntries().data();
    std::vector<const Entry*> result;
    if (!clampSlice(kPickerCount, offset, count))
        return result;
    result.reserve(count);
    for (int i = offset; i < offset + count; ++i)
        result.push_back(first + pickerIndices[i]);
    return result;
}

std::vector<const Entry*> all() {
    return pickerSlice(0, kPickerCount);
}

}  // namespace Emoji
