// The matching rule written as plainly as possible: a sorted map from each entry's text
// without U+FE0F to the entry, searched for the longest core the input can spell.
// The tests use it as an oracle, the benchmark as the baseline.
#pragma once

#include "emoji_table.h"

#include <map>
#include <string>
#include <vector>

class ReferenceMatcher {
public:
    ReferenceMatcher();

    [[nodiscard]] const Emoji::Entry* match(const ushort* begin, const ushort* end,
                                            int* length) const;
    [[nodiscard]] std::vector<std::string> split(const std::string& text) const;

private:
    std::map<std::u16string, const Emoji::Entry*> byCore_;
    size_t longestCore_ = 0;
};
