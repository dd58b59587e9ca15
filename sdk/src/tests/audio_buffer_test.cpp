/*
 * Tests the audio FIFO made by audio_buffer::create. Bytes pushed as several blocks come back in
 * order across block boundaries. A read past the end returns what is left; after that it returns
 * an empty block that still carries the format. A planar buffer keeps each channel's plane apart
 * and returns the planes laid end to end. push_back refuses blocks whose format differs from the
 * buffer's own. A last test checks the factory's argument checks and that the buffer holds its own
 * copy of the format.
 */
#include "media/audio_buffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <ostream>
#include <vector>

namespace vantel::media {
namespace {

// A block whose bytes count up from `first`, so order and origin of every byte can be checked.
audio_data_ptr counting_block(const audio_format_ptr& f, std::size_t bytes, std::uint8_t first) {
    std::vector<std::uint8_t> data(bytes);
    // The values are uint8_t, so they wrap: the 3600-byte block starting at 100 passes 255 and
    // goes on from 0.
    std::iota(data.begin(), data.end(), first);
    // Copy mode gives the block its own bytes, so the local vector can be freed on return.
    return boost::make_shared<audio_data_common>(f.get(), data.data(), bytes, dt_buffer_copy);
}

std::vector<std::uint8_t> bytes_of(const audio_data_ptr& block) {
    return {block->data(), block->data() + block->size()};
}

TEST(InterleavedFifo, ReadsInOrderAcrossChunksAndRunsDry) {
    const audio_format_ptr s16 = audio_format::create(44100, dt_sample_s16, 2);
    const audio_buffer_ptr fifo = audio_buffer::create(0, s16.get());
    fifo->push_back(counting_block(s16, 400, 0));    // 100 frames
    fifo->push_back(counting_block(s16, 3600, 100));  // 900 frames
    EXPECT_EQ(fifo->samples(), 1000u);

    // S16 stereo is 4 bytes per frame, so 150 frames are 600 bytes. They are all 400 bytes of the
    // first block, then the first 200 bytes of the second block, which count up from 100.
    const audio_data_ptr first = fifo->read(150);
    ASSERT_EQ(first->size(), 600);
    EXPECT_EQ(first->samples(), 150);
    std::vector<std::uint8_t> expected(600);
    std::iota(expected.begin(), expected.begin() + 400, 0);
    std::iota(expected.begin() + 400, expected.end(), 100);
    EXPECT_EQ(bytes_of(first), expected);

    EXPECT_EQ(fifo->read(600)->samples(), 600);
    EXPECT_EQ(fifo->samples(), 250u);
    // After 150 + 600 frames only 250 remain, so this read of 600 returns just those 250 frames,
    // which is 1000 bytes.
    EXPECT_EQ(fifo->read(600)->size(), 1000);
    // Reading an empty FIFO still returns a block: it has no samples and no bytes, but it keeps
    // the FIFO's sample rate.
    const audio_data_ptr dry = fifo->read(600);
    ASSERT_TRUE(dry);
    EXPECT_EQ(dry->samples(), 0);
    EXPECT_EQ(dry->size(), 0);
    EXPECT_EQ(dry->sample_rate(), 44100);
}

TEST(PlanarFifo, KeepsPlanesApartAndLaysThemEndToEnd) {
    const audio_format_ptr fltp = audio_format::create(48000, dt_sample_fltp, 2);
    const audio_buffer_ptr fifo = audio_buffer::create(0, fltp.get());
    // 256 frames: plane 0 is bytes 0..1023, plane 1 bytes 1024..2047.
    std::vector<std::uint8_t> block(2048);
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<std::uint8_t>(i < 1024 ? 1 : 2);
    // FLTP stereo is 2 planes × 4 bytes, 8 bytes per frame, so the 2048 bytes are 256 frames.
    fifo->push_bytes(block.data(), block.size());
    EXPECT_EQ(fifo->samples(), 256u);

    const audio_data_ptr out = fifo->read(100);
    // The 100 frames come out as 400 bytes of plane 0 followed by 400 bytes of plane 1, not
    // interleaved.
    ASSERT_EQ(out->size(), 800);
    EXPECT_EQ(out->samples(), 100);
    const std::vector<std::uint8_t> bytes = bytes_of(out);
    EXPECT_EQ(std::count(bytes.begin(), bytes.begin() + 400, 1), 400);
    EXPECT_EQ(std::count(bytes.begin() + 400, bytes.end(), 2), 400);
    EXPECT_EQ(fifo->samples(), 156u);

    // A read of zero frames gives a block with no data pointer.
    EXPECT_EQ(fifo->read(0)->data(), nullptr);
    // Asking for more than is held returns the remaining 156 frames.
    EXPECT_EQ(fifo->read(1000)->samples(), 156);
    const audio_data_ptr dry = fifo->read(10);
    EXPECT_EQ(dry->size(), 0);
    EXPECT_EQ(dry->data(), nullptr);
}

TEST(PlanarFifo, RefusesBlocksWithoutAWholePlanarSize) {
    const audio_format_ptr fltp = audio_format::create(48000, dt_sample_fltp, 2);
    const audio_buffer_ptr fifo = audio_buffer::create(0, fltp.get());
    const audio_data_common empty(fltp.get(), nullptr, 0, dt_buffer_take);
    EXPECT_THROW(fifo->push_back(&empty), errors::unexpected);
    // 2050 bytes split into two planes of 1025 bytes each, which is not a whole number of 4-byte
    // float samples.
    EXPECT_THROW(fifo->push_back(counting_block(fltp, 2050, 0)), errors::unexpected);
    // In this planar buffer a null block pointer is ignored, and the count stays at zero.
    fifo->push_back(static_cast<const audio_data*>(nullptr));
    EXPECT_EQ(fifo->samples(), 0u);
}

// One format case. It names the buffer's sample format and the block's rate, sample format,
// channel count and layout. accepted says whether push_back takes the block.
struct refusal_row {
    const char* name;
    int fifo_format;
    int block_format;
    int block_rate;
    int block_channels;
    std::uint64_t block_layout;
    bool accepted;
};

// gtest prints the row by its name in failure output.
void PrintTo(const refusal_row& r, std::ostream* out) { *out << r.name; }

class FifoFormatCheck : public testing::TestWithParam<refusal_row> {};

TEST_P(FifoFormatCheck, AcceptsOnlyItsOwnFormat) {
    const refusal_row& r = GetParam();
    // The buffer is always 44100 Hz stereo with layout 3; only its sample format varies by row.
    const audio_format_ptr own = audio_format::create(44100, r.fifo_format, 2, 3);
    const audio_format_ptr theirs =
        audio_format::create(r.block_rate, r.block_format, r.block_channels, r.block_layout);
    const audio_buffer_ptr fifo = audio_buffer::create(0, own.get());
    // 64 frames in the block's own format, so an accepted push adds exactly 64.
    const audio_data_ptr block = counting_block(theirs, 64 * theirs->bytes_per_frame(), 0);
    if (r.accepted) {
        fifo->push_back(block);
        EXPECT_EQ(fifo->samples(), 64u);
    } else {
        EXPECT_THROW(fifo->push_back(block), audio_buffer::invalid_format);
        EXPECT_EQ(fifo->samples(), 0u);
    }
}

// A block with layout 0 is taken by a buffer with layout 3 ("no_layout_given"). A different
// nonzero layout is refused ("other_layout"), and so is a planar buffer given interleaved data.
INSTANTIATE_TEST_SUITE_P(
    Table, FifoFormatCheck,
    testing::Values(
        refusal_row{"same", dt_sample_s16, dt_sample_s16, 44100, 2, 3, true},
        refusal_row{"no_layout_given", dt_sample_s16, dt_sample_s16, 44100, 2, 0, true},
        refusal_row{"other_rate", dt_sample_s16, dt_sample_s16, 48000, 2, 3, false},
        refusal_row{"mono", dt_sample_s16, dt_sample_s16, 44100, 1, 4, false},
        refusal_row{"other_format", dt_sample_s16, dt_sample_flt, 44100, 2, 3, false},
        refusal_row{"other_layout", dt_sample_s16, dt_sample_s16, 44100, 2, 0x600, false},
        refusal_row{"planar_same", dt_sample_fltp, dt_sample_fltp, 44100, 2, 3, true},
        refusal_row{"planar_other_rate", dt_sample_fltp, dt_sample_fltp, 48000, 2, 3, false},
        refusal_row{"planar_gets_interleaved", dt_sample_fltp, dt_sample_flt, 44100, 2, 3, false},
        refusal_row{"planar_six_channels", dt_sample_fltp, dt_sample_fltp, 44100, 6, 0, false}),
    [](const testing::TestParamInfo<refusal_row>& info) { return info.param.name; });

TEST(AudioBuffer, FactoryAndConstructorChecks) {
    const audio_format_ptr s16 = audio_format::create(44100, dt_sample_s16, 2);
    // A first argument of 1 makes create return an empty pointer instead of throwing.
    EXPECT_FALSE(audio_buffer::create(1, s16.get()));
    EXPECT_THROW((void)audio_buffer::create(0, nullptr), errors::invalid_pointer);
    // Code 12 has no known sample format. Like zero channels below, it is refused as
    // invalid_format.
    const audio_format_ptr unknown = audio_format::create(44100, 12, 2);
    EXPECT_THROW((void)audio_buffer::create(0, unknown.get()), audio_buffer::invalid_format);
    const audio_format_ptr silent = audio_format::create(44100, dt_sample_fltp, 0);
    EXPECT_THROW((void)audio_buffer::create(0, silent.get()), audio_buffer::invalid_format);

    const audio_buffer_ptr fifo = audio_buffer::create(0, s16.get());
    const audio_format_ptr held = fifo->format();
    // The buffer keeps its own format object: a different pointer that holds the same values.
    EXPECT_NE(held, s16);
    EXPECT_EQ(held->sample_rate(), 44100);
    EXPECT_EQ(held->sample_format(), dt_sample_s16);
    // This interleaved buffer, unlike the planar one above, throws on a null block.
    EXPECT_THROW(fifo->push_back(static_cast<const audio_data*>(nullptr)), errors::invalid_pointer);
}

}  // namespace
}  // namespace vantel::media
