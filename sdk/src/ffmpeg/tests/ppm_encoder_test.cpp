/*
 * Tests the PPM encoder and the raw file writer it pairs with. The encoder turns a pushed RGB
 * picture into one packet holding a PPM header with width, height and 255, followed by rows copied
 * one line size apart; width, height, line_size and format settings change what is read and
 * written, and pictures that do not fit them are refused. The encoder and muxer made by name
 * "vantel/ppm" carry images into one file back to back, and the muxer writes any packet's payload
 * as raw bytes, reporting failed creation and failed writes as exceptions.
 */
#include "pipeline/ppm_encoder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "media/common_media_packet2.h"
#include "ffmpeg/encoder_factory.h"
#include "ffmpeg/ff_picture.h"
#include "ffmpeg/ff_video_data.h"
#include "ffmpeg/media_muxer_creator.h"
#include "media/media_data_timed.h"
#include "output_test_support.h"

namespace vantel {
namespace media {
namespace {

// A picture whose byte at (row r, offset i) is 16 * r + i.
video_data_ptr make_picture(dt_pixel_format_t format, int width, int height) {
    // Every byte up to the line size is filled, padding included, so a row read from the wrong
    // offset shows: row 1 starts at 16, row 2 at 32.
    const AVFramePtr frame = dt_create_picture(format, width, height);
    for (int r = 0; r < height; ++r)
        for (int i = 0; i < frame->linesize[0]; ++i)
            frame->data[0][r * frame->linesize[0] + i] = static_cast<uint8_t>(16 * r + i);
    return boost::make_shared<ff_video_data>(frame, width, height, format);
}

std::string payload(const media_packet_ptr& packet) {
    // The explicit size keeps zero bytes of the payload in the string.
    return {reinterpret_cast<const char*>(packet->data()), static_cast<size_t>(packet->size())};
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(PpmEncoder, ImageIsHeaderAndRows) {
    // With no settings, a 2x1 RGB24 picture gives the 11-byte header "P6\n2 1\n255\n" and its six
    // bytes 0 to 5, 17 bytes in all.
    ppm_encoder_impl encoder(nullptr);
    encoder.push(make_picture(dt_pix_fmt_rgb24, 2, 1).get());
    const media_packet_ptr packet = encoder.pop();
    ASSERT_TRUE(packet);
    EXPECT_EQ(payload(packet), std::string("P6\n2 1\n255\n\x00\x01\x02\x03\x04\x05", 17));
    // 0 is FFmpeg's video media type.
    EXPECT_EQ(packet->media_type(), 0);
    // One push yields exactly one packet.
    EXPECT_FALSE(encoder.pop());
}

TEST(PpmEncoder, NarrowerWidthStillAdvancesByTheLineSize) {
    // Width 1 keeps the first three bytes of each row, but the second row is taken from the line
    // size onward, giving 0x10 to 0x12 rather than 0x03 to 0x05.
    ppm_encoder_impl encoder(media_settings::create()->set("width", 1)->set("format", 5));
    const video_data_ptr picture = make_picture(dt_pix_fmt_rgb24, 2, 2);
    encoder.push(picture.get());
    // Guards the premise: without padding the test could not tell the two ways apart.
    ASSERT_GT(picture->line_size(0), 6);  // padded: the second row is not right after the first
    EXPECT_EQ(payload(encoder.pop()), std::string("P5\n1 2\n255\n\x00\x01\x02\x10\x11\x12", 17));
}

// Settings given to an encoder fed a 4x3 picture; for RGB24 a row is 12 bytes.
struct refusal_case {
    const char* what;
    dt_pixel_format_t format;
    int width_setting;
    int height_setting;
    int line_size_setting;
};

std::ostream& operator<<(std::ostream& out, const refusal_case& c) { return out << c.what; }

class PpmRefusal : public testing::TestWithParam<refusal_case> {};

TEST_P(PpmRefusal, PictureThatDoesNotMatchIsNotRead) {
    const refusal_case& c = GetParam();
    ppm_encoder_impl encoder(media_settings::create()
                                 ->set("width", c.width_setting)
                                 ->set("height", c.height_setting)
                                 ->set("line_size", c.line_size_setting));
    try {
        // Line size 11 is shorter than a 12-byte row, and 4096 per line over three rows runs past
        // the plane.
        encoder.push(make_picture(c.format, 4, 3).get());
        ADD_FAILURE() << c.what << " accepted";
    } catch (const video_encoder_queue::error& e) {
        EXPECT_STREQ(e.what(), "video encoder: invalid video format");
    }
    // A refused picture leaves nothing queued.
    EXPECT_FALSE(encoder.pop());
}

INSTANTIATE_TEST_SUITE_P(
    Table, PpmRefusal,
    testing::Values(refusal_case{"yuv picture", dt_pix_fmt_yuv420p, 0, 0, 0},
                    refusal_case{"wider than picture", dt_pix_fmt_rgb24, 5, 0, 0},
                    refusal_case{"taller than picture", dt_pix_fmt_rgb24, 0, 4, 0},
                    refusal_case{"line shorter than row", dt_pix_fmt_rgb24, 0, 0, 11},
                    refusal_case{"lines beyond plane", dt_pix_fmt_rgb24, 0, 0, 4096},
                    refusal_case{"negative width", dt_pix_fmt_rgb24, -1, 0, 0}));

TEST(PpmEncoder, FactoryEncoderAndRawWriterConcatenateImages) {
    test::scratch_dir dir;
    const std::string path = dir.file("two.ppm");
    // The encoder and the muxer are made under the same name, so their packets and file form a
    // pair.
    const video_encoder_queue_ptr encoder = create_video_encoder("vantel/ppm");
    const media_muxer_ptr muxer = media_muxer_creator::create("vantel/ppm", path);
    encoder->open();
    muxer->open();
    media_data_timed<video_data> timed{make_picture(dt_pix_fmt_rgb24, 1, 1), 0, 40};
    encoder->push(make_picture(dt_pix_fmt_rgb24, 2, 1).get());
    encoder->push_timed(&timed);
    // A null timed picture adds no image; the file holds only the two pushed images, in push
    // order, 20 plus 11 bytes.
    encoder->push_timed(nullptr);
    while (const media_packet_ptr packet = encoder->pop())
        muxer->write_packet(packet);
    muxer->close();
    EXPECT_EQ(read_file(path), std::string("P6\n2 1\n255\n\x00\x01\x02\x03\x04\x05"
                                           "P6\n1 1\n255\n\x00\x01\x02",
                                           31));
}

media_packet_ptr bytes_packet(size_t size) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>('a' + i % 26);
    // Letters repeat "a" to "z", and stream index 3 shows the writer ignores the stream.
    const auto packet = make_common_media_packet2();
    packet->properties->set_data(bytes.data(), size, dt_buffer_copy);
    packet->properties->set_stream_index(3);
    return packet;
}

TEST(RawFile, WritesPayloadsBackToBackUntilClosed) {
    test::scratch_dir dir;
    const std::string path = dir.file("raw");
    const media_muxer_ptr muxer = media_muxer_creator::create("vantel/ppm", path);
    // The raw writer supports neither options nor metadata.
    EXPECT_THROW(muxer->set_options(media_settings::create()), errors::not_implemented);
    EXPECT_THROW(muxer->set_metadata(media_settings::create()), errors::not_implemented);
    muxer->open();
    muxer->write_packet(bytes_packet(5));
    // The extra argument does not change what is written.
    muxer->write_packet(bytes_packet(7), 9);
    muxer->close();
    // A second close is accepted without error.
    muxer->close();
    EXPECT_EQ(read_file(path), "abcdeabcdefg");
    // Writing after close is refused as unexpected.
    EXPECT_THROW(muxer->write_packet(bytes_packet(1)), errors::unexpected);
}

TEST(RawFile, FailedWritesAreReported) {
    // Missing folders are made, so only a parent that is a file makes creation fail, root or not.
    test::scratch_dir dir;
    const std::string file = dir.file("plain");
    std::ofstream(file).put('x');
    // A path whose parent is a plain file cannot be created.
    EXPECT_THROW(media_muxer_creator::create("vantel/ppm", file + "/raw"), media_muxer::error_create_file);
    {
        const media_muxer_ptr muxer = media_muxer_creator::create("vantel/ppm", "/dev/full");
        // A 1 MiB payload fails during the write itself on a device that is always full.
        EXPECT_THROW(muxer->write_packet(bytes_packet(1 << 20)), media_muxer::error_write_packet);
    }
    const media_muxer_ptr muxer = media_muxer_creator::create("vantel/ppm", "/dev/full");
    muxer->write_packet(bytes_packet(5));  // still buffered
    // The five buffered bytes only fail when close flushes them.
    EXPECT_THROW(muxer->close(), media_muxer::error_write_packet);
}

}  // namespace
}  // namespace media
}  // namespace vantel
