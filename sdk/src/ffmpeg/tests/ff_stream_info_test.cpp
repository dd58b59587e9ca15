/*
 * Tests duration_from_container, which rescales a container duration in microseconds to a stream's
 * time base. It also tests the ff_stream_info and ff_file_info_general descriptions built from an
 * AVFormatContext. Streams are made by hand with avformat_new_stream, so fields a demuxer would
 * fill stay unset.
 */
#include "ffmpeg/ff_stream_info.h"

#include <gtest/gtest.h>

#include "core/errors.h"

namespace vantel {
namespace media {
namespace {

struct duration_case {
    const char* name;
    std::int64_t container;  // microseconds
    AVRational time_base;
    // In ticks of time_base.
    std::int64_t expected;
};

void PrintTo(const duration_case& c, std::ostream* out) { *out << c.name; }

class DurationFromContainer : public testing::TestWithParam<duration_case> {};

TEST_P(DurationFromContainer, ConvertsToTheStreamTimeBase) {
    const duration_case& c = GetParam();
    EXPECT_EQ(duration_from_container(c.container, c.time_base), c.expected);
}

// Ten seconds at 1/44100 is 441000 ticks. Rounding is to nearest, half up: 2 500 500 µs at 1/1000
// is 2500.5 ticks, giving 2501, and 3 000 000 µs at 1001/30000 is 90000/1001 ≈ 89.91, giving 90.
// An unknown duration, a zero time base, or a result too large for int64 (INT64_MAX µs × 1000)
// yields AV_NOPTS_VALUE.
INSTANTIATE_TEST_SUITE_P(
    Cases, DurationFromContainer,
    testing::Values(duration_case{"ten_seconds_at_44100", 10'000'000, {1, 44100}, 441000},
                    duration_case{"half_tick_rounds_up", 2'500'500, {1, 1000}, 2501},
                    duration_case{"below_half_tick_drops", 2'500'400, {1, 1000}, 2500},
                    duration_case{"coarse_time_base", 3'000'000, {1001, 30000}, 90},
                    // Nothing to convert: the stream's duration stays unknown, not negative.
                    duration_case{"unknown_container", AV_NOPTS_VALUE, {1, 1000}, AV_NOPTS_VALUE},
                    duration_case{"unset_time_base", 3'000'000, {0, 1}, AV_NOPTS_VALUE},
                    duration_case{"too_long_to_count", INT64_MAX, {1, 1000000000}, AV_NOPTS_VALUE}),
    [](const testing::TestParamInfo<duration_case>& info) { return std::string(info.param.name); });

TEST(FFStreamInfo, NullStreamIsRefused) {
    EXPECT_THROW(ff_stream_info(nullptr, nullptr), errors::invalid_pointer);
}

// The stream record alone, without a container to borrow a duration from.
TEST(FFStreamInfo, UnknownDurationsStayUnknown) {
    AVFormatContext* raw = avformat_alloc_context();
    ASSERT_NE(raw, nullptr);
    const AVFormatContextPtr context(raw, [](AVFormatContext* c) { avformat_free_context(c); });
    AVStream* stream = avformat_new_stream(raw, nullptr);
    ASSERT_NE(stream, nullptr);
    stream->time_base = {1, 48000};
    stream->codecpar->codec_type = AVMEDIA_TYPE_AUDIO;
    stream->codecpar->sample_rate = 48000;
    raw->duration = AV_NOPTS_VALUE;  // as a demuxer leaves it when it cannot tell

    const ff_stream_info info(raw, stream);
    EXPECT_EQ(info.duration(), AV_NOPTS_VALUE);
    EXPECT_EQ(info.first_dts(), AV_NOPTS_VALUE);
    EXPECT_EQ(info.text(), "");
    EXPECT_FALSE(info.extra());
    // An audio codec type yields an audio_decoder_info that carries the stream's sample rate.
    const auto audio = boost::dynamic_pointer_cast<audio_decoder_info>(info.decoder_info());
    ASSERT_TRUE(audio);
    EXPECT_EQ(audio->sample_rate(), 48000);
    // Packet timestamps convert with the decoder's time base.
    EXPECT_EQ(av_cmp_q(audio->time_base(), stream->time_base), 0);
}

TEST(FFFileInfoGeneral, KeepsTheContextItDescribes) {
    AVFormatContext* raw = avformat_alloc_context();
    ASSERT_NE(raw, nullptr);
    AVFormatContextPtr context(raw, [](AVFormatContext* c) { avformat_free_context(c); });
    ASSERT_NE(avformat_new_stream(raw, nullptr), nullptr);
    const ff_file_info_general info(context, "clip.mp4");
    context.reset();  // the description alone keeps it (ASan reports a use after free otherwise)
    EXPECT_EQ(info.streams_count(), 1u);
    EXPECT_EQ(info.file_name(), "clip.mp4");
    // A context with no format chosen gives empty format names rather than failing.
    EXPECT_EQ(info.format_name(), "");
    EXPECT_EQ(info.format_long_name(), "");
}

}  // namespace
}  // namespace media
}  // namespace vantel
