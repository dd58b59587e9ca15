#include "ffmpeg/ff_media_packet.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/errors.h"

namespace vantel::media {
namespace {

AVPacketPtr packet_with_payload(int size) {
    AVPacketPtr p = make_packet_ptr(av_packet_alloc());
    EXPECT_EQ(av_new_packet(p.get(), size), 0);
    std::memset(p->data, 0x5a, static_cast<std::size_t>(size));
    p->pts = 900;
    p->dts = 880;
    p->stream_index = 2;
    p->flags = AV_PKT_FLAG_KEY;
    p->duration = 40;
    p->pos = 123456;
    return p;
}

TEST(FfMediaPacket, ReadsTheFfmpegPacketAndDefaults) {
    const AVPacketPtr raw = packet_with_payload(100);
    const ff_media_packet p(raw);
    EXPECT_EQ(p.data(), raw->data);
    EXPECT_EQ(p.size(), 100);
    EXPECT_EQ(p.pts(), 900);
    EXPECT_EQ(p.dts(), 880);
    EXPECT_EQ(p.stream_index(), 2);
    EXPECT_EQ(p.flags(), AV_PKT_FLAG_KEY);
    EXPECT_EQ(p.duration(), 40);
    EXPECT_EQ(p.position(), 123456);
    EXPECT_TRUE(p.valid());
    EXPECT_EQ(p.media_type(), -1);
    EXPECT_EQ(av_cmp_q(p.time_base(), AVRational{0, 1}), 0);
    EXPECT_EQ(av_cmp_q(p.frame_rate(), AVRational{0, 1}), 0);
    EXPECT_THROW(ff_media_packet{AVPacketPtr{}}, errors::invalid_pointer);
}

TEST(FfMediaPacket, CloneOutlivesThePacketAndKeepsPadding) {
    AVPacketPtr raw = packet_with_payload(64);
    media_packet_ptr copy;
    {
        const ff_media_packet p(raw, AVMEDIA_TYPE_AUDIO, {1, 48000}, {0, 1});
        copy = p.clone();
    }
    raw.reset();
    ASSERT_EQ(copy->size(), 64);
    EXPECT_EQ(copy->data()[63], 0x5a);
    for (int i = 0; i < AV_INPUT_BUFFER_PADDING_SIZE; ++i)
        ASSERT_EQ(copy->data()[64 + i], 0) << "padding byte " << i;
    EXPECT_EQ(copy->media_type(), AVMEDIA_TYPE_AUDIO);
    EXPECT_EQ(copy->time_base().den, 48000);
    EXPECT_EQ(copy->pts(), 900);
}

TEST(FfMediaPacket, CloneOfAPacketWithoutPayload) {
    const ff_media_packet p(make_packet_ptr(av_packet_alloc()));
    const media_packet_ptr copy = p.clone();
    EXPECT_EQ(copy->data(), nullptr);
    EXPECT_EQ(copy->size(), 0);
}

}  // namespace
}  // namespace vantel::media
