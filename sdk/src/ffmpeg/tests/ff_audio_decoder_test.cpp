/*
 * Tests the audio decoder against real clips and against what FFmpeg's own tools report for them.
 * open_audio opens a clip through the splitter, builds a decoder from the first audio stream's
 * decoder information and reads all of that stream's packets up front. The tests then feed those
 * packets in order and drain the decoder by passing an empty packet pointer until a block with
 * zero samples comes back. Sample counts, block times, formats and channel planes are checked
 * against ffprobe output. Null or empty information and codec setups that cannot open are checked
 * to be refused, with the failing FFmpeg call named in the error.
 */
#include "ffmpeg/ff_audio_decoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include <boost/exception/get_error_info.hpp>
#include <boost/make_shared.hpp>
#include <boost/pointer_cast.hpp>

extern "C" {
#include <libavcodec/codec_id.h>
#include <libavutil/samplefmt.h>
}

#include "ffmpeg/ff_media_packet.h"
#include "media/audio_data.h"
#include "ffmpeg/ff_routines.h"
#include "ffmpeg/tests/decode_test_support.h"

namespace vantel {
namespace media {
namespace {

// Keeps the splitter alive next to the decoder and packets taken from it. index stays -1 until
// first_stream fills it in.
struct opened_stream {
    media_splitter_ptr splitter;
    int index = -1;
    audio_decoder_ptr decoder;
    std::vector<media_packet_ptr> packets;
};

// All packets are read before any decoding, so each test can index into them freely and feed them
// in whatever order it needs.
opened_stream open_audio(const std::string& name) {
    opened_stream stream;
    stream.splitter = media_splitter::create(test::media_path(name).c_str());
    stream.index = test::first_stream(*stream.splitter, 1);
    // The stream information is cast to the audio form; the decoder is built from that cast
    // result.
    auto info = boost::dynamic_pointer_cast<audio_decoder_info>(
        stream.splitter->get_stream_info(stream.index)->decoder_info());
    stream.decoder = audio_decoder::create(info);
    stream.packets = test::read_stream(*stream.splitter, stream.index);
    return stream;
}

struct clip_case {
    const char* name;
};

void PrintTo(const clip_case& c, std::ostream* out) { *out << c.name; }

class AudioDecoderClip : public testing::TestWithParam<clip_case> {};

// Every sample FFmpeg's own tool decodes arrives, the codec's tail included, and the clock runs
// in the stream's own time base up to the stream's end.
TEST_P(AudioDecoderClip, DrainingDeliversEverySampleWithStreamTimes) {
    const std::string path = test::media_path(GetParam().name);
    opened_stream stream = open_audio(GetParam().name);
    ASSERT_TRUE(stream.decoder);
    std::int64_t frames = 0;
    double end = 0.0;
    // ASSERT inside the lambda returns only from the lambda, not from the test. Zero-sample blocks
    // leave end untouched. Each block must start no more than 0.5 ms before the previous block
    // ended: after a block at 1000 with duration 23.2, end is 1023.2, and the next block must
    // start at 1022.7 or later.
    auto take = [&](const audio_data_timed_ptr& block) {
        ASSERT_TRUE(block && block->data);
        frames += block->data->samples();
        if (block->data->samples() > 0) {
            EXPECT_GE(block->time + 0.5, end) << "times go back";
            end = block->time + block->duration;
        }
    };
    for (const auto& packet : stream.packets)
        take(stream.decoder->decode_timed(packet));
    // An empty packet pointer asks the decoder for buffered output. The codec's tail can take
    // several calls, so the loop stops only at the first block with no samples.
    for (;;) {
        auto tail = stream.decoder->decode_timed({});
        take(tail);
        if (tail->data->samples() == 0)
            break;
    }
    // The count must match exactly, so a lost tail or a duplicated block fails here.
    EXPECT_EQ(frames, test::ffmpeg_decoded_frames(path));
    const auto probed = test::probe_file(path);
    ASSERT_TRUE(probed.duration);
    // Block times are in milliseconds, so the probe's duration is divided by 1000 before
    // comparing; the stream may end up to 50 ms from it.
    EXPECT_NEAR(end, *probed.duration / 1000.0, 50.0);
}

// Each clip name is turned into a test name by case_name.
INSTANTIATE_TEST_SUITE_P(Clips, AudioDecoderClip,
                         testing::Values(clip_case{"h264_aac_stereo.mp4"},
                                         clip_case{"mpeg4_ac3_51.mkv"},
                                         clip_case{"pcm24_96k.mov"},
                                         clip_case{"aac_mono_22k.m4a"},
                                         clip_case{"vorbis_audio.webm"}),
                         [](const auto& info) { return test::case_name(info.param.name); });

// The stream's format as the decoder information tells it, read into an audio format and into
// an empty audio record, is the format ffprobe reports for the stream.
TEST_P(AudioDecoderClip, FormatFromDecoderInformationIsTheStreams) {
    const std::string path = test::media_path(GetParam().name);
    const media_splitter_ptr splitter = media_splitter::create(path.c_str());
    const auto info = boost::dynamic_pointer_cast<audio_decoder_info>(
        splitter->get_stream_info(test::first_stream(*splitter, 1))->decoder_info());
    ASSERT_TRUE(info);
    const std::string stream = "a:0";
    // Rate and channel count come from ffprobe through probe_number; the sample format is read as
    // a name below.
    const int rate = static_cast<int>(test::probe_number(path, stream, "sample_rate"));
    const int channels = static_cast<int>(test::probe_number(path, stream, "channels"));
    const std::string format_name =
        test::run_command("ffprobe -v error -select_streams a:0 -show_entries stream=sample_fmt "
                          "-of csv=p=0 " + test::shell_quote(path));
    // The csv output ends in a newline, which is cut off before av_get_sample_fmt turns the name
    // into FFmpeg's format number. That number is compared directly with the SDK's sample format.
    const int sample_format = av_get_sample_fmt(format_name.substr(0, format_name.find('\n')).c_str());

    const audio_format_ptr format = audio_format::from_decoder_info(info.get());
    EXPECT_EQ(format->sample_rate(), rate);
    EXPECT_EQ(format->channels(), channels);
    EXPECT_EQ(format->sample_format(), sample_format);
    EXPECT_EQ(format->channel_layout(), info->channel_layout());

    // A record built from the information carries the format but no payload, hence size 0 and a
    // null data pointer.
    const audio_data_common record(info.get());
    EXPECT_EQ(record.sample_rate(), rate);
    EXPECT_EQ(record.channels(), channels);
    EXPECT_EQ(record.sample_format(), sample_format);
    EXPECT_EQ(record.channel_layout(), info->channel_layout());
    EXPECT_EQ(record.size(), 0);
    EXPECT_EQ(record.data(), nullptr);
}

// Both entry points throw invalid_pointer on null rather than returning an empty result.
TEST(AudioDecoderInformation, NullIsRefused) {
    EXPECT_THROW((void)audio_format::from_decoder_info(nullptr), errors::invalid_pointer);
    EXPECT_THROW(audio_data_common{static_cast<const audio_decoder_info*>(nullptr)},
                 errors::invalid_pointer);
}

// Joined streams change rate and channel count mid-stream: blocks follow the formats of the
// decoded frames, and no sample is lost or read in the wrong format. (FFmpeg's MP3 decoder
// labels the frame at the join with a mix of old and new values.)
TEST(AudioDecoder, FormatChangeMidStreamStartsNewBlocks) {
    opened_stream stream = open_audio("rate_change.mp3");
    // Samples are summed per format, so blocks at the join land under whichever pair they were
    // labelled with.
    std::map<std::pair<int, int>, std::int64_t> frames_by_format;  // {rate, channels}
    auto take = [&](const audio_data_ptr& block) {
        if (block->samples() > 0)
            frames_by_format[{block->sample_rate(), block->channels()}] += block->samples();
        // Returning the count lets the drain loop below stop at the first empty block.
        return block->samples();
    };
    for (const auto& packet : stream.packets)
        take(stream.decoder->decode(packet));
    while (take(stream.decoder->decode({})) > 0) {
    }
    // The joined file is the two parts back to back, so decoding each part on its own gives the
    // expected counts.
    const std::int64_t part_a = test::ffmpeg_decoded_frames(test::media_path("rate_part_a.mp3"));
    const std::int64_t part_b = test::ffmpeg_decoded_frames(test::media_path("rate_part_b.mp3"));
    std::int64_t total = 0;
    for (const auto& [format, frames] : frames_by_format)
        total += frames;
    EXPECT_EQ(total, part_a + part_b);
    // Two MP3 frames of 1152 samples around the join may carry mixed labels. Each format may
    // therefore fall short by up to 2304 frames, while the total must still match exactly.
    constexpr std::int64_t join = 2 * 1152;
    EXPECT_GE(frames_by_format[std::make_pair(44100, 1)], part_a - join);
    EXPECT_GE(frames_by_format[std::make_pair(48000, 2)], part_b - join);
}

TEST(AudioDecoder, PlanarBlocksHoldEachChannelsSamplesInTurn) {
    opened_stream stream = open_audio("h264_aac_stereo.mp4");
    // Past the encoder's start-up, so both channels carry the tone.
    audio_data_ptr block;
    // Only the block from the 20th packet is kept; the clip must have at least 20 packets.
    for (std::size_t i = 0; i < 20; ++i)
        block = stream.decoder->decode(stream.packets[i]);
    ASSERT_EQ(block->sample_format(), dt_sample_fltp);
    ASSERT_EQ(block->channels(), 2);
    // In a planar block, plane 0 fills samples[0, count) and plane 1 starts at samples[count].
    // Every 97th sample is compared.
    const auto* samples = reinterpret_cast<const float*>(block->data());
    const int count = block->samples();
    // The clip's channels are the same tone: plane 1 repeats plane 0.
    for (int i = 0; i < count; i += 97)
        EXPECT_NEAR(samples[i], samples[count + i], 1e-3) << i;
}

TEST(AudioDecoder, EmptyPayloadGivesNoSamplesAtTheCurrentTime) {
    opened_stream stream = open_audio("aac_mono_22k.m4a");
    for (std::size_t i = 0; i < 5; ++i)
        (void)stream.decoder->decode_timed(stream.packets[i]);
    // Expected time of packet 5 in milliseconds. For example, pts 5120 at a time base of 1/22050
    // gives 232.2 ms.
    const AVRational base = stream.packets[5]->time_base();
    const double expected = stream.packets[5]->pts() * av_q2d(base) * 1000.0;
    auto empty = details::dt_av_create_packet();
    // The empty packet carries packet 5's time base, so the decoder can place it on the stream's
    // clock.
    auto block = stream.decoder->decode_timed(boost::make_shared<ff_media_packet>(empty, 1, base));
    EXPECT_EQ(block->data->samples(), 0);
    EXPECT_EQ(block->duration, 0.0);
    // With no payload, the block sits at the time the next packet would start, within 0.5 ms, and
    // has no length.
    EXPECT_NEAR(block->time, expected, 0.5);
}

TEST(AudioDecoder, RejectedPacketIsNotAnError) {
    opened_stream stream = open_audio("mpeg4_ac3_51.mkv");
    auto garbage = details::dt_av_create_packet();
    // av_new_packet returns 0 on success. The 64 bytes are then filled with 0xA5 so the payload
    // cannot be a valid frame.
    ASSERT_EQ(av_new_packet(garbage.get(), 64), 0);
    std::fill(garbage->data, garbage->data + 64, 0xA5);
    // The decoder may give no samples here, but it must not throw.
    EXPECT_NO_THROW((void)stream.decoder->decode(boost::make_shared<ff_media_packet>(garbage, 1)));
    // The decoder goes on with the next good packet.
    EXPECT_GT(stream.decoder->decode(stream.packets[1])->samples(), 0);
}

// The information says "nothing here": no decoder is opened.
struct empty_info : audio_decoder_info_simple {
    empty_info() : audio_decoder_info_simple(AV_CODEC_ID_AAC, 44100, 2, {}) {}
    bool is_empty() const override { return true; }
};

TEST(AudioDecoder, EmptyInformationGivesNoDecoder) {
    // The information reports is_empty, so create returns a null decoder instead of opening a
    // codec.
    auto info = boost::make_shared<audio_decoder_info>(new empty_info);
    EXPECT_FALSE(audio_decoder::create(info));
}

struct create_failure_case {
    const char* label;
    dt_codec_id_t codec;
    int channels;
    const char* function;
};

void PrintTo(const create_failure_case& c, std::ostream* out) { *out << c.label; }

class AudioDecoderCreateFailure : public testing::TestWithParam<create_failure_case> {};

TEST_P(AudioDecoderCreateFailure, NamesTheFailingStep) {
    const auto& c = GetParam();
    // Built without extradata, so only the codec and channel count decide whether the decoder
    // opens.
    auto info = audio_decoder_info_simple::create(c.codec, 44100, c.channels, nullptr, 0);
    try {
        (void)audio_decoder::create(info);
        FAIL() << "opened";
    } catch (const decoder::create_error& error) {
        // get_error_info gives null if no function name was attached. Otherwise it points at the
        // name of the FFmpeg call that failed.
        const char* const* function = boost::get_error_info<boost::errinfo_api_function>(error);
        ASSERT_TRUE(function);
        EXPECT_STREQ(*function, c.function);
        // what() is the same generic text for every failure; only the attached error information
        // names the step.
        EXPECT_STREQ(error.what(), "vantel sdk error");
    }
}

// AV_CODEC_ID_NONE fails at the decoder lookup. PCM with zero channels finds a decoder but fails
// when the decoder is opened.
INSTANTIATE_TEST_SUITE_P(
    Cases, AudioDecoderCreateFailure,
    testing::Values(create_failure_case{"unknown_codec", AV_CODEC_ID_NONE, 2, "avcodec_find_decoder"},
                    create_failure_case{"no_channels", AV_CODEC_ID_PCM_S16LE, 0, "avcodec_open2"}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace media
}  // namespace vantel
