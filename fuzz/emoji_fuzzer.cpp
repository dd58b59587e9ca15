// The emoji matchers against the plain reference matcher of the emoji tests, over arbitrary
// text: both must find the same emoji at every position, and split the same sequences.
#include "emoji_matcher.h"

#include "reference_matcher.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_support.h"

namespace {


const ReferenceMatcher& reference() {
    static const ReferenceMatcher matcher;
    return matcher;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The input read as UTF-16 units, the form the matchers scan.
    std::vector<ushort> units(size / 2);
    for (std::size_t i = 0; i < units.size(); ++i)
        units[i] = static_cast<ushort>(data[2 * i] | data[2 * i + 1] << 8);
    const ushort* end = units.data() + units.size();
    for (const ushort* at = units.data(); at < end; ++at) {
        int length = -1;
        int expectedLength = -1;
        const Emoji::Entry* got = Emoji::matchSequence(at, end, &length);
        const Emoji::Entry* expected = reference().match(at, end, &expectedLength);
        fuzzing::require(got == expected, "matchSequence entry");
        fuzzing::require(!got || length == expectedLength, "matchSequence length");
        int emoticonLength = 0;
        if (Emoji::matchEmoticon(at, end, &emoticonLength))
            fuzzing::require(emoticonLength > 0 && emoticonLength <= end - at, "emoticon length");
    }
    const std::string text(reinterpret_cast<const char*>(data), size);
    fuzzing::require(Emoji::split(text) == reference().split(text), "split");
    return 0;
}
