// Feeds arbitrary keys and values into the option map and checks every typed read against a
// plain reference parser: a read either converts exactly the texts lexical_cast accepts or
// throws boost::bad_lexical_cast, never anything else. The gain filter's read of "gain" and
// the audio format's reads run over the same map.
#include "media/media_settings.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>

#include <fuzzer/FuzzedDataProvider.h>

#include "media/audio_format.h"
#include "ffmpeg/audio_filter_amplify.h"

namespace {

// Aborts, which libFuzzer reports as a finding, with this target's own "option map:" prefix.
void require(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "option map: %s failed\n", what);
        std::abort();
    }
}

// Sign and magnitude of "[+-]digits"; empty when the text is anything else or overflows.
struct parsed_integer {
    // Set only when the whole text was an optional sign followed by at least one digit, with no
    // overflow past the limit.
    bool valid = false;
    bool negative = false;
    std::uint64_t magnitude = 0;
};

// Leading zeros are accepted, so "007" gives 7. Empty text or a lone sign returns invalid at the
// size check.
parsed_integer parse_integer(const std::string& text, std::uint64_t limit) {
    parsed_integer r;
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        r.negative = text[i++] == '-';
    if (i == text.size())
        return r;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            return r;
        const unsigned digit = text[i] - '0';
        // magnitude * 10 + digit <= limit exactly when magnitude <= (limit - digit) / 10. With
        // limit 1, "1" passes but "10" stops because 1 > (1 - 0) / 10 = 0. The digit > limit test
        // comes first, so that limit - digit cannot wrap when the limit is below 9.
        if (digit > limit || r.magnitude > (limit - digit) / 10)
            return r;
        r.magnitude = r.magnitude * 10 + digit;
    }
    r.valid = true;
    return r;
}

// The read must return `expected` when `expect_ok` holds, and throw bad_lexical_cast otherwise.
// Any other exception is not caught, so it ends the run.
template <typename T, typename Read>
void check_read(Read read, bool expect_ok, T expected, const char* what) {
    try {
        const T value = read();
        require(expect_ok, what);
        require(value == expected, what);
    } catch (const boost::bad_lexical_cast&) {
        require(!expect_ok, what);
    }
}

void check_int(const vantel::media_settings& s, const std::string& key) {
    const std::string text = s.get(key);
    constexpr auto max = static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max());
    // The limit is max + 1 so that "-2147483648" parses. A positive value is then accepted only up
    // to 2147483647, and "2147483648" is rejected.
    const parsed_integer p = parse_integer(text, max + 1);
    const bool ok = p.valid && (p.negative || p.magnitude <= max);
    const std::int32_t expected =
        !ok ? 0 : p.negative ? static_cast<std::int32_t>(-static_cast<std::int64_t>(p.magnitude))
                             : static_cast<std::int32_t>(p.magnitude);
    check_read<int>([&] { return s.get<int>(key); }, ok, expected, "int read");
    // An empty value gives the fallback 7. Any other value must read exactly as it does without a
    // fallback.
    if (text.empty())
        check_read<int>([&] { return s.get<int>(key, 7); }, true, 7, "int fallback");
    else
        check_read<int>([&] { return s.get<int>(key, 7); }, ok, expected, "int read with fallback");
}

template <typename T>
void check_unsigned(const vantel::media_settings& s, const std::string& key) {
    const std::string text = s.get(key);
    // The expected value is computed even for invalid text, but it is compared only when p.valid
    // holds. For unsigned int, "-5" expects 4294967291.
    const parsed_integer p = parse_integer(text, std::numeric_limits<T>::max());
    // A leading minus wraps, as lexical_cast does for unsigned types.
    const T expected = p.negative ? static_cast<T>(T{0} - static_cast<T>(p.magnitude))
                                  : static_cast<T>(p.magnitude);
    check_read<T>([&] { return s.get<T>(key); }, p.valid, expected, "unsigned read");
    if (text.empty())
        check_read<T>([&] { return s.get<T>(key, T{5}); }, true, T{5}, "unsigned fallback");
}

void check_bool(const vantel::media_settings& s, const std::string& key) {
    const std::string text = s.get(key);
    // With limit 1, only 0 or 1 (signed or zero-padded) parse, and "-1" is refused. "-0" and "+1"
    // are accepted.
    const parsed_integer p = parse_integer(text, 1);
    const bool ok = p.valid && !(p.negative && p.magnitude == 1);
    check_read<bool>([&] { return s.get<bool>(key); }, ok, p.magnitude == 1, "bool read");
    if (text.empty())
        check_read<bool>([&] { return s.get<bool>(key, true); }, true, true, "bool fallback");
}

// The gain filter reads "gain" as a double, retrying a decimal comma as a point; a value that
// does not read leaves the gain as it was, so a unit sample comes out unchanged.
void check_gain(const vantel::media_settings& s) {
    using namespace vantel::media;
    // Static, so the format is created once and shared by every input.
    static const audio_format_ptr mono = audio_format::create(44100, dt_sample_flt, 1, 4);
    const audio_filter_amplify_ptr filter = audio_filter_amplify::create(mono.get());
    // Only a throwing set_settings leads on to the sample check. When it returns, the gain may
    // have changed, so nothing is compared.
    try {
        filter->set_settings(&s);
        return;
    } catch (const boost::bad_lexical_cast&) {
    }
    // One float of 0.5 is pushed. The block read back must be exactly one float, equal to 0.5.
    const float half = 0.5f;
    filter->push_bytes(reinterpret_cast<const std::uint8_t*>(&half), sizeof half);
    float out = 0;
    const audio_data_ptr block = filter->read(1);
    require(block->size() == sizeof out, "gain block size");
    std::memcpy(&out, block->data(), sizeof out);
    require(out == half, "gain changed by a failed read");
}

// Rebuilds the printed form in iteration order with no escaping. For entries a→1 and b→2 it is
// {"a":"1";"b":"2"}, and an empty map gives {}.
void check_printed_form(const vantel::media_settings& s) {
    std::ostringstream out;
    out << s;
    std::string expected = "{";
    for (auto it = s.begin(); it != s.end(); ++it) {
        if (expected.size() > 1)
            expected += ';';
        expected += '"' + it->first + "\":\"" + it->second + '"';
    }
    expected += '}';
    require(out.str() == expected, "printed form");
}

// Only bad_lexical_cast is tolerated here; any other exception ends the run.
void read_format(const vantel::media_settings_ptr& s) {
    try {
        (void)vantel::media::audio_format::from_settings(s);
    } catch (const boost::bad_lexical_cast&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const char* const known_keys[] = {
        "gain", "audio-sample-rate", "audio-channels-count", "audio-channel-layout",
        "audio-sample-format", "embed-cover", "audio-bitrate"};
    FuzzedDataProvider in(data, size);
    const vantel::media_settings_ptr s = vantel::media_settings::create();
    // Consumes key and value pairs until the input runs out. A key is either one of the seven
    // known names or random text of up to 32 bytes, and a value is up to 64 bytes.
    while (in.remaining_bytes() > 0) {
        std::string key = in.ConsumeBool()
                              ? known_keys[in.ConsumeIntegralInRange<std::size_t>(0, 6)]
                              : in.ConsumeRandomLengthString(32);
        s->set(key, in.ConsumeRandomLengthString(64));
    }

    // The copy is also merged with the original and with a null pointer. Each of its entries must
    // still read the same from the original.
    const vantel::media_settings_ptr copy = vantel::media_settings::create(s);
    copy->merge(s)->merge(vantel::media_settings_ptr());
    for (const auto& [key, value] : *copy) {
        require(s->get(key) == value, "copy differs");
        check_int(*s, key);
        check_unsigned<unsigned int>(*s, key);
        check_unsigned<std::uint64_t>(*s, key);
        check_bool(*s, key);
    }
    check_printed_form(*s);
    check_gain(*s);
    read_format(s);
    return 0;
}
