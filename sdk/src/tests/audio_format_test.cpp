/*
 * Tests the audio_format value type and its helpers. These cover the names and bit widths of the
 * sample-format codes, the reverse lookup by exact name, bytes per frame and per block of frames,
 * and the storing and copying of the four fields. They also cover round trips through a
 * media_settings map under four text keys. from_settings is checked against complete, partial and
 * malformed maps. A missing or unparsable rate, channel count or layout text throws
 * boost::bad_lexical_cast. A missing or unknown format name gives -1, and a missing or empty
 * layout gives 0.
 */
#include "media/audio_format.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <ostream>

namespace vantel::media {
namespace {

struct sample_format_row {
    int code;
    const char* name;  // expected name, "" for none
    int bits;
};

void PrintTo(const sample_format_row& r, std::ostream* out) { *out << "code " << r.code; }

class SampleFormatNames : public testing::TestWithParam<sample_format_row> {};

TEST_P(SampleFormatNames, NameBitsAndBackAgain) {
    const sample_format_row& r = GetParam();
    EXPECT_EQ(sample_format_to_string(r.code), r.name);
    EXPECT_EQ(sample_format_bits_per_sample(r.code), r.bits);
    // A format built from the code reports the same width, -1 for unknown codes.
    EXPECT_EQ(audio_format::create(48000, r.code, 2)->bits_per_sample(), r.bits);
    // Only named rows check the reverse lookup; unnamed codes have nothing to look up.
    if (*r.name) {
        EXPECT_EQ(sample_format_from_string(r.name), r.code);
    }
}

// Codes 5 to 9 repeat the widths of 0 to 4, with a P suffix on the name. Codes 10 and -1 have no
// name and width -1.
INSTANTIATE_TEST_SUITE_P(AllCodes, SampleFormatNames,
                         testing::Values(sample_format_row{0, "U8", 8},
                                         sample_format_row{1, "S16", 16},
                                         sample_format_row{2, "S32", 32},
                                         sample_format_row{3, "FLT", 32},
                                         sample_format_row{4, "DBL", 64},
                                         sample_format_row{5, "U8P", 8},
                                         sample_format_row{6, "S16P", 16},
                                         sample_format_row{7, "S32P", 32},
                                         sample_format_row{8, "FLTP", 32},
                                         sample_format_row{9, "DBLP", 64},
                                         sample_format_row{10, "", -1},
                                         sample_format_row{-1, "", -1}));

TEST(SampleFormatFromString, RejectsAnythingButTheExactName) {
    // Matching is exact: lowercase, a trailing space, the empty string and mixed case all give -1.
    for (const char* text : {"fltp", "FLTP ", "", "S16 ", "Flt"})
        EXPECT_EQ(sample_format_from_string(text), -1) << '"' << text << '"';
    EXPECT_EQ(sample_format_from_string(static_cast<const char*>(nullptr)), -1);
    // The std::string overload gives the same result as the C-string one.
    EXPECT_EQ(sample_format_from_string(std::string("FLTP")), 8);
}

struct size_row {
    int code;
    int channels;
    std::uint64_t frames;
    std::int64_t bytes_per_frame;
    std::int64_t bytes_for_frames;
};

void PrintTo(const size_row& r, std::ostream* out) {
    *out << "code " << r.code << " x" << r.channels << " frames " << r.frames;
}

class AudioFormatSizes : public testing::TestWithParam<size_row> {};

// bytes_per_frame is channels × bytes per sample, planar or not. FLTP with 6 channels is 6 × 4 =
// 24, so 10 frames are 240 bytes. Unknown code 12 gives 0 for both.
TEST_P(AudioFormatSizes, FrameAndBlockSizes) {
    const size_row& r = GetParam();
    const audio_format_ptr f = audio_format::create(44100, r.code, r.channels);
    EXPECT_EQ(f->bytes_per_frame(), r.bytes_per_frame);
    EXPECT_EQ(f->bytes_for_samples(r.frames), r.bytes_for_frames);
}

INSTANTIATE_TEST_SUITE_P(Table, AudioFormatSizes,
                         testing::Values(size_row{dt_sample_s16, 2, 1024, 4, 4096},
                                         size_row{dt_sample_u8, 1, 1024, 1, 1024},
                                         size_row{dt_sample_fltp, 6, 10, 24, 240},
                                         size_row{dt_sample_dbl, 2, 3, 16, 48},
                                         size_row{12, 2, 100, 0, 0}));

TEST(AudioFormat, StoresValuesAsGivenAndCopies) {
    // The values are kept as given, even though layout 0x60f has six bits set while the format has
    // five channels.
    const audio_format_ptr f = audio_format::create(22050, dt_sample_s32p, 5, 0x60f);
    const audio_format_ptr c = audio_format::copy(f.get());
    // copy returns a separate object with the same four values.
    ASSERT_NE(c, f);
    for (const audio_format* x : {f.get(), c.get()}) {
        EXPECT_EQ(x->sample_rate(), 22050);
        EXPECT_EQ(x->sample_format(), dt_sample_s32p);
        EXPECT_EQ(x->channels(), 5);
        EXPECT_EQ(x->channel_layout(), 0x60fu);
    }
    // Without a layout argument the layout is 0.
    EXPECT_EQ(audio_format::create(8000, dt_sample_u8, 1)->channel_layout(), 0u);
}

// Gathers the settings' key/value pairs into a sorted map so they can be compared as a whole.
std::map<std::string, std::string> entries(const media_settings_ptr& s) {
    std::map<std::string, std::string> out;
    for (const auto& kv : *s)
        out.insert(kv);
    return out;
}

TEST(AudioFormatSettings, RoundTripsThroughTheFourKeys) {
    const audio_format_ptr f = audio_format::create(44100, dt_sample_flt, 2, 3);
    const media_settings_ptr s = audio_format::to_settings(f.get());
    const std::map<std::string, std::string> expected = {{"audio-sample-rate", "44100"},
                                                         {"audio-sample-format", "FLT"},
                                                         {"audio-channels-count", "2"},
                                                         {"audio-channel-layout", "3"}};
    EXPECT_EQ(entries(s), expected);

    const audio_format_ptr back = audio_format::from_settings(s);
    EXPECT_EQ(back->sample_rate(), 44100);
    EXPECT_EQ(back->sample_format(), dt_sample_flt);
    EXPECT_EQ(back->channels(), 2);
    EXPECT_EQ(back->channel_layout(), 3u);

    // A null format gives settings with no entries.
    EXPECT_TRUE(entries(audio_format::to_settings(nullptr)).empty());
}

// One from_settings case. values is the map given in; throws means bad_lexical_cast is expected.
// Otherwise sample_format and layout are the expected results.
struct settings_row {
    const char* name;
    std::map<std::string, std::string> values;
    bool throws;
    int sample_format;
    std::uint64_t layout;
};

void PrintTo(const settings_row& r, std::ostream* out) { *out << r.name; }

class AudioFormatFromSettings : public testing::TestWithParam<settings_row> {};

TEST_P(AudioFormatFromSettings, ReadsOrFails) {
    const settings_row& r = GetParam();
    media_settings_ptr s = media_settings::create();
    for (const auto& [key, value] : r.values)
        s->set(key, value);
    if (r.throws) {
        EXPECT_THROW((void)audio_format::from_settings(s), boost::bad_lexical_cast);
        return;
    }
    const audio_format_ptr f = audio_format::from_settings(s);
    // Every row that parses takes rate 48000 and 2 channels from full.
    EXPECT_EQ(f->sample_rate(), 48000);
    EXPECT_EQ(f->channels(), 2);
    EXPECT_EQ(f->sample_format(), r.sample_format);
    EXPECT_EQ(f->channel_layout(), r.layout);
}

const std::map<std::string, std::string> full = {{"audio-sample-rate", "48000"},
                                                 {"audio-sample-format", "S16P"},
                                                 {"audio-channels-count", "2"},
                                                 {"audio-channel-layout", "3"}};

// A copy of full with one key set or replaced.
std::map<std::string, std::string> with(std::string key, std::string value) {
    auto m = full;
    m[key] = value;
    return m;
}

// A copy of full with one key removed.
std::map<std::string, std::string> without(const std::string& key) {
    auto m = full;
    m.erase(key);
    return m;
}

// An empty layout reads as 0, like a missing one, but an empty channel count throws. Lowercase
// "s16p" is an unknown name and gives -1 without throwing.
INSTANTIATE_TEST_SUITE_P(
    Table, AudioFormatFromSettings,
    testing::Values(settings_row{"complete", full, false, dt_sample_s16p, 3},
                    settings_row{"no_layout", without("audio-channel-layout"), false, 6, 0},
                    settings_row{"empty_layout", with("audio-channel-layout", ""), false, 6, 0},
                    settings_row{"unknown_name", with("audio-sample-format", "s16p"), false, -1, 3},
                    settings_row{"no_name", without("audio-sample-format"), false, -1, 3},
                    settings_row{"no_rate", without("audio-sample-rate"), true, 0, 0},
                    settings_row{"empty_channels", with("audio-channels-count", ""), true, 0, 0},
                    settings_row{"text_rate", with("audio-sample-rate", "fast"), true, 0, 0},
                    settings_row{"text_layout", with("audio-channel-layout", "x"), true, 0, 0}),
    [](const testing::TestParamInfo<settings_row>& info) { return info.param.name; });

TEST(AudioFormatFromSettings, NullMapFails) {
    // A null map throws the same exception as a missing rate.
    EXPECT_THROW((void)audio_format::from_settings(media_settings_ptr()), boost::bad_lexical_cast);
}

}  // namespace
}  // namespace vantel::media
