/*
 * Builds a map from each table entry's text, with every U+FE0F removed, to that entry. match reads
 * the input as units that may each be followed by one U+FE0F, reading no more units than the
 * longest key holds, and tries the longest prefix first. split converts UTF-8 to UTF-16 and walks
 * it with match. It skips a hit's whole length, or one unit on a miss.
 */
#include "reference_matcher.h"

#include "util/text_utils.h"

namespace {
constexpr ushort kVariationSelector = 0xFE0F;
}

ReferenceMatcher::ReferenceMatcher() {
    for (int i = 0; const Emoji::Entry* entry = Emoji::at(i); ++i) {
        std::u16string core;
        for (const QChar c : entry->text) {
            if (c.unicode() != kVariationSelector)
                core.push_back(c.unicode());
        }
        longestCore_ = std::max(longestCore_, core.size());
        // emplace keeps the first entry when a key repeats; the table tests require every key to
        // be unique.
        byCore_.emplace(core, entry);
    }
}

const Emoji::Entry* ReferenceMatcher::match(const ushort* begin, const ushort* end,
                                            int* length) const {
    // Read the input as core units, each with its optional U+FE0F, noting where each ends.
    std::u16string core;
    std::vector<int> consumed;
    const ushort* p = begin;
    // A selector with no unit right before it ends the read, whether it leads the input or is the
    // second in a row: for 263A FE0F FE0F, core is 263A and consumed is {2}.
    while (p < end && core.size() < longestCore_ && *p != kVariationSelector) {
        core.push_back(*p++);
        if (p < end && *p == kVariationSelector)
            ++p;
        consumed.push_back(static_cast<int>(p - begin));
    }
    // Longest prefix first. On a hit, length gets the units consumed, selectors included. On a
    // miss it is never written.
    for (size_t n = core.size(); n > 0; --n) {
        const auto found = byCore_.find(core.substr(0, n));
        if (found != byCore_.end()) {
            if (length)
                *length = consumed[n - 1];
            return found->second;
        }
    }
    return nullptr;
}

std::vector<std::string> ReferenceMatcher::split(const std::string& text) const {
    const std::u16string units = vantel::Utf8ToUtf16(text);
    const QString string = QString::fromUtf16(units.data(), static_cast<int>(units.size()));
    std::vector<std::string> found;
    const ushort* position = string.utf16();
    const ushort* const end = position + string.size();
    while (position < end) {
        int length = 0;
        if (const Emoji::Entry* entry = match(position, end, &length)) {
            // Pushes the entry's stored text, not the input, so selectors the input left out
            // appear in the result.
            found.push_back(entry->text.toUtf8().toStdString());
            position += length;
        } else {
            ++position;
        }
    }
    return found;
}
