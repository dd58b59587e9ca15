/*
 * Answers emoji lookups from one shared matcher, built on first use, that holds the table, a trie
 * over its UTF-16 texts, and the same texts in UTF-8. matchSequence turns the trie's entry index
 * into a pointer into the table. split converts UTF-8 to UTF-16 and slides along it, taking the
 * longest match at each position and skipping one unit where none starts.
 */
#include "emoji_matcher.h"

#include "emoji_table_p.h"
#include "sequence_trie.h"
#include "util/text_utils.h"

namespace Emoji {
namespace {

struct Matcher {
    const std::vector<Entry>& entries;
    SequenceTrie trie;
    std::vector<std::string> utf8;  // entry texts as split returns them
};

std::vector<std::vector<quint16>> entryTexts(const std::vector<Entry>& entries) {
    std::vector<std::vector<quint16>> texts;
    texts.reserve(entries.size());
    for (const Entry& entry : entries) {
        // constData, not utf16: the latter copies (and so writes to) text made by fromRawData.
        const auto* units = reinterpret_cast<const quint16*>(entry.text.constData());
        texts.emplace_back(units, units + entry.text.size());
    }
    return texts;
}

std::vector<std::string> entryUtf8(const std::vector<Entry>& entries) {
    std::vector<std::string> texts;
    texts.reserve(entries.size());
    for (const Entry& entry : entries)
        texts.push_back(entry.text.toUtf8().toStdString());
    return texts;
}

const Matcher& matcher() {
    // A function-local static, so it is built once even when first called from several threads.
    // builtEntries builds only on its first call, and the stored reference stays valid because
    // that vector never moves.
    static const Matcher instance{builtEntries(), SequenceTrie(entryTexts(builtEntries())),
                                  entryUtf8(builtEntries())};
    return instance;
}

}  // namespace

const Entry* matchSequence(const ushort* begin, const ushort* end, int* length) {
    const Matcher& m = matcher();
    int consumed = 0;
    const int index = m.trie.match(begin, end, &consumed);
    // When nothing matches, *length is left untouched.
    if (index < 0)
        return nullptr;
    if (length)
        *length = consumed;
    return &m.entries[index];
}

std::vector<std::string> split(const std::string& text) {
    const Matcher& m = matcher();
    const std::u16string units = vantel::Utf8ToUtf16(text);
    const char16_t* position = units.data();
    const char16_t* const end = position + units.size();

    std::vector<std::string> found;
    while (position < end) {
        int length = 0;
        const int index = m.trie.match(position, end, &length);
        if (index < 0) {
            // Advances one UTF-16 unit, so an unmatched surrogate pair is passed over in two
            // steps.
            ++position;
            continue;
        }
        // Emits the table's own text with its U+FE0F, even where the input left out that U+FE0F.
        found.push_back(m.utf8[index]);
        position += length;
    }
    return found;
}

}  // namespace Emoji
