/*
 * Tests audio_convert::create and its FFmpeg resampler ff_swresample. A stereo sine is pushed in
 * blocks, the converter is flushed with a null block, and the output is checked for length, sample
 * rate and per-channel RMS. Helpers write and read samples by byte offset for packed and planar
 * layouts, so each channel's level can be measured separately. Other tests cover when create
 * returns a pass-through instead of ff_swresample, a flush with nothing buffered, how input bytes
 * are counted as frames, and the error raised for a refused format.
 */
#include "ffmpeg/ff_swresample.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <ostream>
#include <vector>

#include <boost/exception/get_error_info.hpp>

namespace vantel::media {
namespace {

constexpr double amplitude[2] = {0.5, 0.25};  // per channel, so misplaced planes show

// Full-scale value of one sample of `code` as a double in [-1, 1].
double sample_at(const std::uint8_t* p, int code) {
    // A format without a case here adds a test failure and reads as 0.
    switch (code % 5) {
    case dt_sample_s16: { std::int16_t v; std::memcpy(&v, p, 2); return v / 32768.0; }
    case dt_sample_s32: { std::int32_t v; std::memcpy(&v, p, 4); return v / 2147483648.0; }
    case dt_sample_flt: { float v; std::memcpy(&v, p, 4); return v; }
    default: ADD_FAILURE() << "no reader for format " << code; return 0;
    }
}

// Writes `value` in [-1, 1] as one sample. Integer formats scale by their largest positive value
// and round, so 1.0 does not overflow.
void put_sample(std::uint8_t* p, int code, double value) {
    switch (code % 5) {
    case dt_sample_s16: { auto v = static_cast<std::int16_t>(std::lround(value * 32767)); std::memcpy(p, &v, 2); break; }
    case dt_sample_s32: { auto v = static_cast<std::int32_t>(std::llround(value * 2147483647.0)); std::memcpy(p, &v, 4); break; }
    case dt_sample_flt: { auto v = static_cast<float>(value); std::memcpy(p, &v, 4); break; }
    default: ADD_FAILURE() << "no writer for format " << code;
    }
}

// Byte offset of (channel, frame) in a block of `frames` frames.
std::size_t offset(const audio_format& f, int channel, int frame, int frames) {
    // Size of one sample: a frame's bytes divided by the channel count.
    const auto sample = static_cast<std::size_t>(f.bytes_per_frame() / f.channels());
    // Planar blocks keep each channel contiguous, so channel 1 of a 1000-frame s16p block starts
    // at byte 2000. Packed blocks interleave, putting channel 1 of frame 10 at (10 × 2 + 1) × 2 =
    // 42.
    if (sample_format_is_planar(f.sample_format()))
        return (static_cast<std::size_t>(channel) * frames + frame) * sample;
    return (static_cast<std::size_t>(frame) * f.channels() + channel) * sample;
}

// `frames` frames of a 1 kHz sine starting at frame `first`.
audio_data_ptr sine_block(const audio_format_ptr& f, int first, int frames) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(f->bytes_for_samples(frames)));
    // Using frame index first + i keeps the sine's phase continuous across successive blocks.
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < f->channels(); ++c)
            put_sample(bytes.data() + offset(*f, c, i, frames), f->sample_format(),
                       amplitude[c] * std::sin(2 * M_PI * 1000.0 * (first + i) / f->sample_rate()));
    return boost::make_shared<audio_data_common>(f.get(), bytes.data(), bytes.size(),
                                                 dt_buffer_copy);
}

// RMS of one channel, leaving out `skip` frames at each end. A sine of amplitude A gives A / √2,
// about 0.354 for 0.5.
double rms(const audio_data& block, const audio_format& f, int channel, int skip) {
    double sum = 0;
    const int n = block.samples() - 2 * skip;
    for (int i = skip; i < skip + n; ++i) {
        const double v = sample_at(block.data() + offset(f, channel, i, block.samples()),
                                   f.sample_format());
        sum += v * v;
    }
    return std::sqrt(sum / n);
}

struct resample_row {
    const char* name;
    int in_format;
    int in_rate;
    int out_format;
    int out_rate;
    int frames;
};

void PrintTo(const resample_row& r, std::ostream* out) { *out << r.name; }

class Resample : public testing::TestWithParam<resample_row> {};

TEST_P(Resample, KeepsLengthAndSignalThroughTheFlush) {
    const resample_row& r = GetParam();
    const audio_format_ptr in = audio_format::create(r.in_rate, r.in_format, 2, 3);
    const audio_format_ptr out = audio_format::create(r.out_rate, r.out_format, 2, 3);
    const audio_convert_ptr converter = audio_convert::create(out.get(), in.get());
    ASSERT_TRUE(boost::dynamic_pointer_cast<ff_swresample>(converter));
    EXPECT_EQ(converter->format()->sample_format(), r.out_format);

    // Blocks of 1000 frames with a shorter last one; for example, 7777 frames give seven blocks of
    // 1000 and one of 777.
    for (int first = 0; first < r.frames; first += 1000)
        converter->push_back(sine_block(in, first, std::min(1000, r.frames - first)));
    // A null block flushes the samples still buffered in the resampler.
    converter->push_back(static_cast<const audio_data*>(nullptr));
    const std::size_t after_flush = converter->samples();
    converter->push_back(static_cast<const audio_data*>(nullptr));
    EXPECT_EQ(converter->samples(), after_flush) << "a second flush adds nothing";

    // The output length must follow the rate ratio within one frame. For example, 48000 frames
    // from 48 kHz to 44.1 kHz give 44100, and 7777 frames from 22050 Hz to 48 kHz give about
    // 16929.5.
    const double expected = static_cast<double>(r.frames) * r.out_rate / r.in_rate;
    EXPECT_NEAR(static_cast<double>(after_flush), expected, 1.0);

    const audio_data_ptr all = converter->read(static_cast<int>(after_flush));
    ASSERT_EQ(static_cast<std::size_t>(all->samples()), after_flush);
    EXPECT_EQ(all->sample_rate(), r.out_rate);
    // Skip the filter's ramps at both ends.
    for (int c = 0; c < 2; ++c)
        EXPECT_NEAR(rms(*all, *out, c, 200), amplitude[c] / std::sqrt(2.0), 0.01) << "channel " << c;
}

// The rows cover planar to packed, packed to planar, a sample type change with and without a rate
// change, and frame counts that are not multiples of 1000.
INSTANTIATE_TEST_SUITE_P(
    Table, Resample,
    testing::Values(
        resample_row{"fltp48k_to_flt44k", dt_sample_fltp, 48000, dt_sample_flt, 44100, 48000},
        resample_row{"s32_96k_to_fltp48k", dt_sample_s32, 96000, dt_sample_fltp, 48000, 24000},
        resample_row{"s16_44k_to_s16p44k", dt_sample_s16, 44100, dt_sample_s16p, 44100, 10000},
        resample_row{"s16p22k_to_s16_48k", dt_sample_s16p, 22050, dt_sample_s16, 48000, 7777}),
    [](const testing::TestParamInfo<resample_row>& info) { return info.param.name; });

// A flush before any data must neither throw nor produce samples.
TEST(Resample, FlushWithNothingBufferedPushesNothing) {
    const audio_format_ptr in = audio_format::create(96000, dt_sample_s32, 2);
    const audio_format_ptr out = audio_format::create(48000, dt_sample_fltp, 2);
    const audio_convert_ptr converter = audio_convert::create(out.get(), in.get());
    EXPECT_NO_THROW(converter->push_back(static_cast<const audio_data*>(nullptr)));
    EXPECT_EQ(converter->samples(), 0u);
}

TEST(Resample, CountsFramesByTheInputFormat) {
    // A mono block given to a stereo converter: its bytes are read as stereo frames, never more.
    const audio_format_ptr in = audio_format::create(44100, dt_sample_s16, 2);
    const audio_format_ptr out = audio_format::create(44100, dt_sample_flt, 2);
    const audio_format_ptr mono = audio_format::create(44100, dt_sample_s16, 1);
    const audio_convert_ptr converter = audio_convert::create(out.get(), in.get());
    converter->push_back(sine_block(mono, 0, 100));
    converter->push_back(static_cast<const audio_data*>(nullptr));
    // 100 mono s16 frames are 200 bytes, which read as 4-byte stereo frames make 50; at an equal
    // rate the flush adds none.
    EXPECT_EQ(converter->samples(), 50u);
}

struct choice_row {
    const char* name;
    int out_rate;
    std::uint64_t out_layout;
    bool pass_through;
};

void PrintTo(const choice_row& r, std::ostream* out) { *out << r.name; }

class ConverterChoice : public testing::TestWithParam<choice_row> {};

// Only an identical rate and layout give the pass-through, whose convert returns the same bytes. A
// layout of 0 counts as different from 3.
TEST_P(ConverterChoice, PassesThroughOnlyEqualFormats) {
    const choice_row& r = GetParam();
    const audio_format_ptr in = audio_format::create(44100, dt_sample_s16, 2, 3);
    const audio_format_ptr out = audio_format::create(r.out_rate, dt_sample_s16, 2, r.out_layout);
    const audio_convert_ptr converter = audio_convert::create(out.get(), in.get());
    EXPECT_EQ(!boost::dynamic_pointer_cast<ff_swresample>(converter), r.pass_through);
    if (r.pass_through) {
        const audio_data_ptr block = sine_block(in, 0, 333);
        const audio_data_ptr back = converter->convert(block.get());
        ASSERT_EQ(back->size(), block->size());
        EXPECT_EQ(std::memcmp(back->data(), block->data(), static_cast<std::size_t>(block->size())), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, ConverterChoice,
                         testing::Values(choice_row{"equal", 44100, 3, true},
                                         choice_row{"other_rate", 48000, 3, false},
                                         choice_row{"layout_not_given", 44100, 0, false}),
                         [](const testing::TestParamInfo<choice_row>& info) {
                             return info.param.name;
                         });

// The zero-rate format makes swr_init fail. The error names that function and carries a positive
// errno, unlike FFmpeg's negative error codes.
TEST(Resample, RefusedFormatsCarryTheFfmpegFunction) {
    const audio_format_ptr in = audio_format::create(44100, dt_sample_s16, 2);
    const audio_format_ptr bad_rate = audio_format::create(0, dt_sample_s16, 2);
    try {
        ff_swresample converter(in.get(), bad_rate.get());
        FAIL() << "no exception";
    } catch (const ff_swresample::error& e) {
        const char* const* function = boost::get_error_info<boost::errinfo_api_function>(e);
        ASSERT_NE(function, nullptr);
        EXPECT_STREQ(*function, "swr_init");
        ASSERT_NE(boost::get_error_info<boost::errinfo_errno>(e), nullptr);
        EXPECT_GT(*boost::get_error_info<boost::errinfo_errno>(e), 0);
    }
    // A null output format is refused by create itself with invalid_pointer.
    EXPECT_THROW((void)audio_convert::create(nullptr, in.get()), errors::invalid_pointer);
}

}  // namespace
}  // namespace vantel::media
