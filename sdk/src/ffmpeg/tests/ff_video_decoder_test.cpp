/*
 * Tests the FFmpeg-based video decoder on sample clips. Each clip is opened with media_splitter,
 * all of its packets are read up front, and they are fed to video_decoder one at a time. The tests
 * check four things. Draining with empty packets must yield as many pictures as ffprobe counts.
 * Returned pictures must not be overwritten by later decoding. A packet without a rate must fall
 * back to the rate given at creation. A packet the codec rejects must raise decode_error.
 */
#include "ffmpeg/ff_video_decoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include <boost/make_shared.hpp>
#include <boost/pointer_cast.hpp>

#include "ffmpeg/ff_decoder_info.h"
#include "ffmpeg/ff_media_packet.h"
#include "ffmpeg/ff_routines.h"
#include "ffmpeg/tests/decode_test_support.h"

namespace vantel {
namespace media {
namespace {

struct opened_stream {
    media_splitter_ptr splitter;
    video_decoder_info_ptr info;
    stream_info_ptr stream;
    std::vector<media_packet_ptr> packets;
};

// Gathers what a test needs about the stream that test::first_stream picks with 0. The splitter is
// kept in the result so it lives as long as the stream info and the packets read from it.
opened_stream open_video(const std::string& name) {
    opened_stream opened;
    opened.splitter = media_splitter::create(test::media_path(name).c_str());
    const int index = test::first_stream(*opened.splitter, 0);
    opened.stream = opened.splitter->get_stream_info(index);
    // Null if the stream's decoder info is not a video_decoder_info.
    opened.info = boost::dynamic_pointer_cast<video_decoder_info>(opened.stream->decoder_info());
    opened.packets = test::read_stream(*opened.splitter, index);
    return opened;
}

struct clip_case {
    const char* name;
    bool setup_argument;  // made through the form with the set-up hook
};

void PrintTo(const clip_case& c, std::ostream* out) {
    *out << c.name << (c.setup_argument ? " with set-up" : "");
}

class VideoDecoderClip : public testing::TestWithParam<clip_case> {};

// Pictures the codec holds back for reordering come out once the input ends.
TEST_P(VideoDecoderClip, DrainingDeliversEveryPictureInClockOrder) {
    const std::string path = test::media_path(GetParam().name);
    opened_stream opened = open_video(GetParam().name);
    // With setup_argument, the address of the opened_stream is passed as the second argument to
    // create.
    auto decoder = GetParam().setup_argument ? video_decoder::create(opened.info, &opened)
                                             : video_decoder::create(opened.info);
    ASSERT_TRUE(decoder);
    std::int64_t pictures = 0;
    // Starts far below any clip time, so the first picture passes the strictly increasing check.
    double last_time = -1e9;
    auto take = [&](const video_data_timed_ptr& picture) {
        if (!picture)
            return false;
        ++pictures;
        EXPECT_EQ(picture->data->width(), opened.info->width());
        EXPECT_EQ(picture->data->height(), opened.info->height());
        EXPECT_GT(picture->time, last_time);
        EXPECT_TRUE(std::isfinite(picture->duration));
        last_time = picture->time;
        return true;
    };
    for (const auto& packet : opened.packets)
        take(decoder->decode_timed(packet));
    // An empty packet asks the decoder to drain; the loop ends at the first call that returns no
    // picture.
    while (take(decoder->decode_timed({}))) {
    }
    // The total must equal ffprobe's count for the same file, so no picture may be lost or
    // doubled.
    EXPECT_EQ(pictures, test::ffprobe_decoded_pictures(path));
}

INSTANTIATE_TEST_SUITE_P(Clips, VideoDecoderClip,
                         testing::Values(clip_case{"h264_aac_stereo.mp4", false},
                                         clip_case{"mpeg4_ac3_51.mkv", false},
                                         clip_case{"video_only.mp4", false},
                                         clip_case{"video_only.mp4", true}),
                         [](const auto& info) {
                             return test::case_name(info.param.name) +
                                    (info.param.setup_argument ? "_with_setup" : "");
                         });

TEST(VideoDecoder, PicturesStayValidAfterLaterCalls) {
    opened_stream opened = open_video("video_only.mp4");
    auto decoder = video_decoder::create(opened.info);
    video_data_ptr first;
    std::size_t next = 0;
    while (!first && next < opened.packets.size())
        first = decoder->decode(opened.packets[next++]);
    ASSERT_TRUE(first);
    // Plane 0 bytes including row padding: the line size times the height.
    const int bytes = first->line_size(0) * first->height();
    const std::vector<std::uint8_t> before(first->data(), first->data() + bytes);
    // Needs ten more packets after the first picture, since next indexes them directly.
    for (int i = 0; i < 10; ++i)
        (void)decoder->decode(opened.packets[next++]);
    // Unchanged bytes show that later decoding did not write into the earlier picture's memory.
    EXPECT_EQ(0, std::memcmp(before.data(), first->data(), before.size()));
}

// Packets that tell neither a frame rate nor a duration.
media_packet_ptr without_rate(const media_packet& packet) {
    AVPacketPtr copy = details::dt_av_create_packet();
    if (av_new_packet(copy.get(), packet.size()) < 0)
        throw std::bad_alloc();
    std::memcpy(copy->data, packet.data(), static_cast<std::size_t>(packet.size()));
    copy->pts = packet.pts();
    copy->dts = packet.dts();
    copy->flags = packet.flags();
    // The new packet keeps the payload, pts, dts, flags and time base. It gets dt_unset_rational
    // as its rate and no copied duration, so the decoder has only the rate given to create to go
    // by.
    return boost::make_shared<ff_media_packet>(copy, 0, packet.time_base(), dt_unset_rational);
}

struct rate_case {
    const char* label;
    AVRational average_frame_rate;
    double first_duration;
};

void PrintTo(const rate_case& c, std::ostream* out) { *out << c.label; }

class VideoDecoderDefaultDuration : public testing::TestWithParam<rate_case> {};

TEST_P(VideoDecoderDefaultDuration, FirstPictureFallsBackToTheAverageRate) {
    opened_stream opened = open_video("mpeg4_ac3_51.mkv");
    // For {25, 1} the fallback duration is 1/25 s, which the table expects as 40.0, so durations
    // are in milliseconds; a zero rate gives 0.0.
    auto decoder = video_decoder::create(opened.info, GetParam().average_frame_rate);
    video_data_timed_ptr first;
    for (std::size_t i = 0; !first && i < opened.packets.size(); ++i)
        first = decoder->decode_timed(without_rate(*opened.packets[i]));
    ASSERT_TRUE(first);
    EXPECT_DOUBLE_EQ(first->duration, GetParam().first_duration);
}

INSTANTIATE_TEST_SUITE_P(Cases, VideoDecoderDefaultDuration,
                         testing::Values(rate_case{"average_rate", {25, 1}, 40.0},
                                         rate_case{"no_rate", {0, 1}, 0.0}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(VideoDecoder, RejectedPacketRaisesDecodeError) {
    // A context built by hand for the PNG decoder, with no demuxer behind it, so any bytes can be
    // offered as a packet.
    AVCodecContextPtr context = make_codec_context_ptr(avcodec_alloc_context3(nullptr));
    context->codec_type = AVMEDIA_TYPE_VIDEO;
    context->codec_id = AV_CODEC_ID_PNG;
    auto decoder = video_decoder::create(
        boost::dynamic_pointer_cast<video_decoder_info>(create_ff_decoder_info(context.get())));
    AVPacketPtr garbage = details::dt_av_create_packet();
    ASSERT_EQ(av_new_packet(garbage.get(), 64), 0);
    // 64 filler bytes marked as a key frame, which the PNG decoder refuses.
    std::memset(garbage->data, 0x5A, 64);
    garbage->flags = AV_PKT_FLAG_KEY;
    EXPECT_THROW((void)decoder->decode(boost::make_shared<ff_media_packet>(garbage, 0)),
                 decoder::decode_error);
}

}  // namespace
}  // namespace media
}  // namespace vantel
