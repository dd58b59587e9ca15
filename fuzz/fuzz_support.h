// What the targets share: splitting an input into the several texts a target needs, and
// failing the run on a broken promise.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace fuzzing {

// Aborts, which libFuzzer reports as a finding, unless `condition` holds.
inline void require(bool condition, const char* promise) {
    if (!condition) {
        std::fprintf(stderr, "broken promise: %s\n", promise);
        std::abort();
    }
}

// The input cut at every `separator`; always at least one (maybe empty) field.
inline std::vector<std::string> splitFields(const std::uint8_t* data, std::size_t size,
                                            char separator) {
    std::vector<std::string> fields(1);
    for (std::size_t i = 0; i < size; ++i) {
        if (static_cast<char>(data[i]) == separator)
            fields.emplace_back();
        else
            fields.back() += static_cast<char>(data[i]);
    }
    return fields;
}

// Field `index`, or "" past the end.
inline const std::string& field(const std::vector<std::string>& fields, std::size_t index) {
    static const std::string empty;
    return index < fields.size() ? fields[index] : empty;
}

}  // namespace fuzzing
