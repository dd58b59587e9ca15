/*
 * Checks the amplify filter: a gain given as text in media settings scales each sample and clips
 * the result to the range -1 to 1. A table drives both push paths, whole blocks and raw bytes,
 * through create, an optional set_settings, push, samples and read. Other tests cover gains that
 * fail to parse, null settings, a 16-bit format and a null format. block_of builds input blocks
 * from vectors and samples_of reads them back, so the expected values compare sample by sample.
 */
#include "ffmpeg/audio_filter_amplify.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <ostream>
#include <vector>

#include <boost/lexical_cast.hpp>

namespace vantel::media {
namespace {

// Both formats are 44.1 kHz stereo and differ only in sample type: float for the gain table and
// 16-bit for the round-trip test.
const audio_format_ptr float_stereo = audio_format::create(44100, dt_sample_flt, 2, 3);
const audio_format_ptr s16_stereo = audio_format::create(44100, dt_sample_s16, 2, 3);

template <typename T>
audio_data_ptr block_of(const audio_format_ptr& format, const std::vector<T>& samples) {
    // Views the vector's storage as bytes. The length passed on is samples.size() * sizeof(T), so
    // four floats give 16 bytes.
    auto bytes = reinterpret_cast<const std::uint8_t*>(samples.data());
    return boost::make_shared<audio_data_common>(
        format.get(), const_cast<std::uint8_t*>(bytes), samples.size() * sizeof(T),
        dt_buffer_copy);
}

template <typename T>
std::vector<T> samples_of(const audio_data& block) {
    // Sizes the copy from the block's byte count and drops any trailing bytes short of a whole
    // sample: 18 bytes read as float give 4 values.
    std::vector<T> out(static_cast<std::size_t>(block.size()) / sizeof(T));
    std::memcpy(out.data(), block.data(), out.size() * sizeof(T));
    return out;
}

// The gain goes in as text, so these tests exercise how the filter parses it as well as how it
// scales.
media_settings_ptr gain(const char* text) { return media_settings::create()->set("gain", text); }

struct gain_case {
    const char* gain;  // null: the filter keeps its initial gain
    bool as_bytes;     // push_bytes instead of push_back
    std::vector<float> in;
    std::vector<float> out;
};

// Gives each table row a readable name in failure output, such as "gain 2 as bytes".
std::ostream& operator<<(std::ostream& os, const gain_case& c) {
    return os << "gain " << (c.gain ? c.gain : "(initial)") << (c.as_bytes ? " as bytes" : "");
}

class GainTable : public testing::TestWithParam<gain_case> {};

TEST_P(GainTable, ScalesAndClipsEverySample) {
    const gain_case& c = GetParam();
    const audio_filter_amplify_ptr filter = audio_filter_amplify::create(float_stereo.get());
    if (c.gain)
        filter->set_settings(gain(c.gain));

    const audio_data_ptr in = block_of(float_stereo, c.in);
    if (c.as_bytes)
        filter->push_bytes(in->data(), static_cast<std::size_t>(in->size()));
    else
        filter->push_back(in);

    // samples() counts frames, not values: four stereo floats are two frames.
    ASSERT_EQ(filter->samples(), c.in.size() / 2);
    // Asks for in.size() frames, twice what was pushed. The size check below expects read to
    // return only the frames held: read(4) after two frames yields four floats.
    const std::vector<float> out = samples_of<float>(*filter->read(static_cast<int>(c.in.size())));
    ASSERT_EQ(out.size(), c.out.size());
    for (std::size_t i = 0; i < out.size(); ++i)
        EXPECT_FLOAT_EQ(out[i], c.out[i]) << "sample " << i;
    // The filter must scale its own copy. The caller's block still holds the unscaled input after
    // the read.
    EXPECT_EQ(samples_of<float>(*in), c.in) << "the caller's block was changed";
}

// The initial gain passes samples through but clips 1.5 to 1.0 and -2.0 to -1.0. A comma reads as
// a decimal point. Gain 2 turns 0.75 into 1.5, clipped to 1.0, and -0.6 into -1.0. Gain 0 silences
// even out-of-range input, and exponent notation reads as 0.1.
INSTANTIATE_TEST_SUITE_P(
    AudioFilterAmplify, GainTable,
    testing::Values(
        gain_case{nullptr, false, {0.25f, -0.5f, 1.5f, -2.0f}, {0.25f, -0.5f, 1.0f, -1.0f}},
        gain_case{"0.5", false, {0.8f, -0.8f}, {0.4f, -0.4f}},
        gain_case{"0,5", false, {0.8f, -0.8f}, {0.4f, -0.4f}},
        gain_case{"2", false, {0.75f, -0.6f, 0.25f, -0.1f}, {1.0f, -1.0f, 0.5f, -0.2f}},
        gain_case{"2", true, {0.75f, -0.6f}, {1.0f, -1.0f}},
        gain_case{"0", false, {0.9f, -0.3f, 1.5f, -1.0f}, {0.0f, 0.0f, 0.0f, 0.0f}},
        gain_case{"1e-1", false, {0.5f, -1.0f}, {0.05f, -0.1f}}));

class BadGain : public testing::TestWithParam<const char*> {};

// A value that does not read leaves the gain as it was.
TEST_P(BadGain, ThrowsAndKeepsThePreviousGain) {
    const audio_filter_amplify_ptr filter = audio_filter_amplify::create(float_stereo.get());
    // A known gain is set first so the read below shows whether the failed call changed it.
    filter->set_settings(gain("0.5"));
    const media_settings_ptr settings = media_settings::create();
    // A null parameter leaves the key out altogether, and that throws too.
    if (GetParam())
        settings->set("gain", GetParam());
    EXPECT_THROW(filter->set_settings(settings), boost::bad_lexical_cast);

    filter->push_back(block_of(float_stereo, std::vector<float>{0.8f, 0.2f}));
    EXPECT_EQ(samples_of<float>(*filter->read(1)), (std::vector<float>{0.4f, 0.1f}));
}

// Rejected: a missing key, an empty value, a word, a second comma and a trailing space.
INSTANTIATE_TEST_SUITE_P(AudioFilterAmplify, BadGain,
                         testing::Values(nullptr, "", "loud", "0,5,0", "0.5 "));

TEST(AudioFilterAmplify, NullSettingsChangeNothing) {
    const audio_filter_amplify_ptr filter = audio_filter_amplify::create(float_stereo.get());
    filter->set_settings(gain("2"));
    // Settings without a gain key throw, but a null settings pointer is ignored: 0.25 still comes
    // out as 0.5 under the earlier gain of 2.
    filter->set_settings(static_cast<const media_settings*>(nullptr));
    filter->push_back(block_of(float_stereo, std::vector<float>{0.25f, -0.25f}));
    EXPECT_EQ(samples_of<float>(*filter->read(1)), (std::vector<float>{0.5f, -0.5f}));
}

// A 16-bit filter works in float inside and hands out 16-bit samples again.
TEST(AudioFilterAmplify, S16PassesThroughFloatAndBack) {
    const audio_filter_amplify_ptr filter = audio_filter_amplify::create(s16_stereo.get());
    EXPECT_EQ(filter->format()->sample_format(), dt_sample_s16);
    EXPECT_EQ(filter->format()->sample_rate(), 44100);
    EXPECT_EQ(filter->format()->channels(), 2);

    filter->set_settings(gain("0,5"));
    // 512 frames alternate 16000 and -16000, so halving is exact and each value becomes 8000 or
    // -8000.
    std::vector<std::int16_t> in(512 * 2);
    for (std::size_t i = 0; i < in.size(); ++i)
        in[i] = static_cast<std::int16_t>(i % 2 ? -16000 : 16000);
    filter->push_back(block_of(s16_stereo, in));
    ASSERT_EQ(filter->samples(), 512u);

    const audio_data_ptr out = filter->read(512);
    EXPECT_EQ(out->sample_format(), dt_sample_s16);
    const std::vector<std::int16_t> values = samples_of<std::int16_t>(*out);
    ASSERT_EQ(values.size(), in.size());
    for (std::size_t i = 0; i < values.size(); ++i)
        ASSERT_EQ(values[i], in[i] / 2) << "sample " << i;
}

TEST(AudioFilterAmplify, RefusesANullFormat) {
    EXPECT_THROW((void)audio_filter_amplify::create(nullptr), errors::invalid_pointer);
}

}  // namespace
}  // namespace vantel::media
