// Emoji matching over 1 MiB of text: the table's trie matcher against the reference.
// Run a Release build: build/bench/emoji/emoji_bench
#include "emoji_matcher.h"
#include "reference_matcher.h"
#include "util/text_utils.h"

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

namespace {

// 1 << 20 is 1,048,576 bytes; makeText appends whole pieces until it reaches this, so each text
// ends slightly past it and never inside a multi-byte sequence.
constexpr size_t kTextBytes = 1 << 20;

// Relative weights handed to discrete_distribution: with {6, 2, 2} a piece is ASCII with
// probability 0.6, CJK 0.2 and emoji 0.2.
struct Mix {
    int ascii;  // weights of the kinds of pieces
    int cjk;
    int emoji;
};

// Deterministic text of at least kTextBytes UTF-8 bytes.
std::string makeText(Mix mix) {
    const std::vector<std::string> ascii = {"The quick brown fox ", "jumps over 12 lazy dogs. ",
                                            "Call #5 at 10:30, ", "price *4 ", "ok\n"};
    const std::vector<std::string> cjk = {"\xe4\xb8\xad\xe6\x96\x87", "\xe6\x97\xa5\xe6\x9c\xac",
                                          "\xe3\x81\x82\xe3\x82\x8a", "\xed\x95\x9c"};
    const std::vector<std::string> emoji = {
        "\xf0\x9f\x98\x80",                                  // grinning face
        "\xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd",                  // thumbs up, medium skin tone
        "\xe2\x98\xba\xef\xb8\x8f",                          // smiling face with selector
        "\xf0\x9f\x87\xba\xf0\x9f\x87\xb8",                  // flag US
        "\xf0\x9f\x87\xaf\xf0\x9f\x87\xb5",                  // flag JP
        "\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa7\xe2\x80\x8d"
        "\xf0\x9f\x91\xa6",                                  // family of four
        "\xf0\x9f\x95\xb5\xf0\x9f\x8f\xbb\xe2\x80\x8d\xe2\x99\x80\xef\xb8\x8f",  // detective
        "#\xef\xb8\x8f\xe2\x83\xa3",                         // keycap
        "\xe2\x9d\xa4"};                                     // heart
    // A fixed seed gives the same text on every call with the same Mix, so both matchers and every
    // run see identical input.
    std::mt19937 random(1);
    std::discrete_distribution<int> kind({double(mix.ascii), double(mix.cjk), double(mix.emoji)});
    // Indexed by the distribution's result, so this order must match the order of the weights
    // above.
    const std::vector<std::string>* const kinds[] = {&ascii, &cjk, &emoji};
    std::string text;
    while (text.size() < kTextBytes) {
        const std::vector<std::string>& pieces = *kinds[kind(random)];
        // The same engine draws the kind and then the piece, so the two draws interleave in one
        // deterministic stream.
        text += pieces[random() % pieces.size()];
    }
    return text;
}

// Each text is built once, on first use, and kept for the program's life, so its generation is
// never timed; any `which` other than 0 gives the ASCII-heavy text.
const std::string& text(int which) {
    static const std::string mixed = makeText({6, 2, 2});
    // 97 of every 100 pieces are ASCII, which stresses the matchers' path for text that holds no
    // emoji.
    static const std::string asciiHeavy = makeText({97, 1, 2});
    return which == 0 ? mixed : asciiHeavy;
}

// Counts the matches in `units`: on a match it skips the reported length, otherwise one unit; the
// loop only moves by that length, so a match must report at least one unit.
template <typename Match>
size_t scan(const std::u16string& units, Match match) {
    // The matchers take ushort pointers, so the char16_t buffer is viewed in place rather than
    // converted.
    const auto* p = reinterpret_cast<const ushort*>(units.data());
    const auto* const end = p + units.size();
    size_t found = 0;
    while (p < end) {
        int length = 0;
        // If a sequence of four units matches with length 4, p jumps past all four and found grows
        // by one; with no match only one unit is skipped, and the next unit is tried on its own.
        if (match(p, end, &length)) {
            ++found;
            p += length;
        } else {
            ++p;
        }
    }
    // Returning the count lets DoNotOptimize keep the whole scan from being optimised away.
    return found;
}

void BM_ScanTrie(benchmark::State& state) {
    // The conversion is done once, outside the timed loop, so only the matching is measured.
    const std::u16string units = vantel::Utf8ToUtf16(text(int(state.range(0))));
    for (auto _ : state)
        benchmark::DoNotOptimize(scan(units, Emoji::matchSequence));
    // Throughput counts the source text's UTF-8 bytes rather than UTF-16 units, so the figures
    // compare directly with the split benchmarks.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text(int(state.range(0))).size()));
}

void BM_ScanReference(benchmark::State& state) {
    // The reference matcher is built before the loop, so its construction is not timed.
    const ReferenceMatcher reference;
    const std::u16string units = vantel::Utf8ToUtf16(text(int(state.range(0))));
    // Adapts the member call to the three-argument callable that scan expects.
    const auto match = [&](const ushort* b, const ushort* e, int* l) {
        return reference.match(b, e, l);
    };
    for (auto _ : state)
        benchmark::DoNotOptimize(scan(units, match));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text(int(state.range(0))).size()));
}

void BM_SplitTrie(benchmark::State& state) {
    const std::string& input = text(int(state.range(0)));
    // split starts from UTF-8 on every iteration, so its time includes the conversion that the
    // scan benchmarks do once, outside the loop.
    for (auto _ : state)
        benchmark::DoNotOptimize(Emoji::split(input));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(input.size()));
}

void BM_SplitReference(benchmark::State& state) {
    const ReferenceMatcher reference;
    const std::string& input = text(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(reference.split(input));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(input.size()));
}

// The UTF-8 to UTF-16 conversion alone, the share of split that is not matching.
void BM_Convert(benchmark::State& state) {
    const std::string& input = text(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(vantel::Utf8ToUtf16(input));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(input.size()));
}

// Argument 0: mixed text; 1: ASCII-heavy text.
BENCHMARK(BM_ScanTrie)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanReference)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SplitTrie)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SplitReference)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Convert)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

// Supplies main, which parses the benchmark library's flags and runs every registered benchmark.
BENCHMARK_MAIN();
