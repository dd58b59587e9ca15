/*
 * Checks that ff_media_packet reports an FFmpeg AVPacket's fields unchanged, and that its copies,
 * clones and side data stay usable after the source packet is released. packet_with_payload builds
 * a packet with a filled payload and a distinct number in each timing field, so each accessor can
 * be matched to one field. The tests wrap that packet, copy or clone the wrapper, drop the
 * original with reset, and then read only the copy. A null packet pointer is expected to throw
 * invalid_pointer.
 */
#include "ffmpeg/ff_media_packet.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/errors.h"
#include "media/common_media_packet.h"

namespace vantel::media {
namespace {

// Allocates `size` payload bytes with av_new_packet, which also zeroes the padding after them. It
// fills the payload with one byte value and gives every timing field a different number, so a
// swapped accessor would show.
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
    // Built from the packet alone, the wrapper has media type -1 and zero time base and frame
    // rate; the clone test passes these as extra constructor arguments.
    EXPECT_EQ(p.media_type(), -1);
    EXPECT_EQ(av_cmp_q(p.time_base(), AVRational{0, 1}), 0);
    EXPECT_EQ(av_cmp_q(p.frame_rate(), AVRational{0, 1}), 0);
    EXPECT_THROW(ff_media_packet{AVPacketPtr{}}, errors::invalid_pointer);
}

// The wrapper is destroyed inside the scope and the raw packet is reset, so every read below
// touches only memory the clone owns.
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
    // The 64 payload bytes must be followed by AV_INPUT_BUFFER_PADDING_SIZE zero bytes, because
    // FFmpeg's bitstream readers may read past the end of a payload.
    for (int i = 0; i < AV_INPUT_BUFFER_PADDING_SIZE; ++i)
        ASSERT_EQ(copy->data()[64 + i], 0) << "padding byte " << i;
    EXPECT_EQ(copy->media_type(), AVMEDIA_TYPE_AUDIO);
    EXPECT_EQ(copy->time_base().den, 48000);
    EXPECT_EQ(copy->pts(), 900);
}

// A demuxer's "skip these samples" must reach the decoder through every copy of the packet.
TEST(FfMediaPacket, SideDataSurvivesCopiesAndReachesAnFfmpegPacket) {
    AVPacketPtr raw = packet_with_payload(32);
    std::uint8_t* skip = av_packet_new_side_data(raw.get(), AV_PKT_DATA_SKIP_SAMPLES, 10);
    ASSERT_NE(skip, nullptr);
    std::memset(skip, 0, 10);
    skip[1] = 0x04;  // 1024 samples of priming
    const ff_media_packet p(raw);
    // Two copies made by different routes, a common_media_packet built from the wrapper and the
    // wrapper's own clone, are both checked after the raw packet is gone.
    const common_media_packet copy(&p);
    const media_packet_ptr clone = p.clone();
    raw.reset();
    for (const media_packet* packet : {static_cast<const media_packet*>(&copy),
                                       static_cast<const media_packet*>(clone.get())}) {
        const AVPacketPtr target = make_packet_ptr(av_packet_alloc());
        dt_copy_side_data(*packet, target.get());
        size_t size = 0;
        const std::uint8_t* got =
            av_packet_get_side_data(target.get(), AV_PKT_DATA_SKIP_SAMPLES, &size);
        ASSERT_NE(got, nullptr);
        ASSERT_EQ(size, 10u);
        EXPECT_EQ(got[1], 0x04);
        // A count of one shows that copying did not add the skip entry twice to the target packet.
        EXPECT_EQ(target->side_data_elems, 1);
    }
}

// A packet straight from av_packet_alloc has no buffer, and its clone keeps a null data pointer
// and size 0.
TEST(FfMediaPacket, CloneOfAPacketWithoutPayload) {
    const ff_media_packet p(make_packet_ptr(av_packet_alloc()));
    const media_packet_ptr copy = p.clone();
    EXPECT_EQ(copy->data(), nullptr);
    EXPECT_EQ(copy->size(), 0);
}

}  // namespace
}  // namespace vantel::media
