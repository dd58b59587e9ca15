/*
 * Tests audio_data_common, the block that pairs bytes with an audio_format. The tests cover how
 * the sample count follows from the byte size, and how the copy, borrow and take modes copy, share
 * or free the caller's bytes. They also cover how reserve grows the storage without losing bytes,
 * and that a null format is refused. The table-driven cases print readable names through PrintTo.
 */
#include "media/audio_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

namespace vantel::media {
namespace {

struct count_row {
    int sample_format;
    int channels;
    std::size_t size;
    int samples;
};

void PrintTo(const count_row& r, std::ostream* out) {
    *out << sample_format_to_string(r.sample_format) << " x" << r.channels << ", " << r.size
         << " bytes";
}

class AudioDataCount : public testing::TestWithParam<count_row> {};

TEST_P(AudioDataCount, CountsWholeFramesOnly) {
    const count_row& r = GetParam();
    const audio_format_ptr f = audio_format::create(44100, r.sample_format, r.channels, 3);
    // The block is made from a null pointer; only the size and format accessors are read.
    const audio_data_common block(f.get(), nullptr, r.size, dt_buffer_copy);
    EXPECT_EQ(block.samples(), r.samples);
    EXPECT_EQ(block.size(), static_cast<int>(r.size));
    EXPECT_EQ(block.sample_rate(), 44100);
    EXPECT_EQ(block.sample_format(), r.sample_format);
    EXPECT_EQ(block.channels(), r.channels);
    EXPECT_EQ(block.channel_layout(), 3u);
}

// Only whole frames count. 4098 bytes of S16 stereo (4 bytes per frame) give 1024. FLTP stereo is
// 8 bytes per frame, so 2048 bytes give 256. 7 bytes of mono double give 0.
INSTANTIATE_TEST_SUITE_P(Table, AudioDataCount,
                         testing::Values(count_row{dt_sample_s16, 2, 4096, 1024},
                                         count_row{dt_sample_s16, 2, 4098, 1024},
                                         count_row{dt_sample_fltp, 2, 2048, 256},
                                         count_row{dt_sample_dbl, 1, 7, 0},
                                         count_row{dt_sample_u8, 6, 0, 0}));

TEST(AudioData, CopyModeOwnsItsBytesAndBorrowModeSharesThem) {
    const audio_format_ptr f = audio_format::create(8000, dt_sample_s16, 2);
    std::vector<std::uint8_t> caller = {1, 2, 3, 4, 5, 6, 7, 8};

    audio_data_common copied(f.get(), caller.data(), caller.size(), dt_buffer_copy);
    audio_data_common borrowed(f.get(), caller.data(), caller.size(), dt_buffer_borrow);
    // Changing the caller's first byte after construction shows which block copied the bytes and
    // which only points at them.
    caller[0] = 99;
    EXPECT_NE(copied.data(), caller.data());
    EXPECT_EQ(copied.data()[0], 1);
    EXPECT_EQ(borrowed.data(), caller.data());
    // Frame 1, channel 1 of interleaved S16 stereo lies at byte 6.
    EXPECT_EQ(borrowed.sample_ptr(1, 1), caller.data() + 6);
    // Interleaved S16 stereo is 2 channels × 2 bytes per frame.
    EXPECT_EQ(copied.bytes_per_frame(), 4);
}

TEST(AudioData, TakeModeFreesTheBlockOnce) {
    // Leaks or double frees show up under AddressSanitizer.
    const audio_format_ptr f = audio_format::create(8000, dt_sample_u8, 1);
    // Take mode needs storage from allocate, because the block frees it itself.
    audio_data_ptr block = boost::make_shared<audio_data_common>(
        f.get(), audio_data_common::allocate(16), 16, dt_buffer_take);
    EXPECT_EQ(block->samples(), 16);
    // The last reference goes here, so the block frees its storage now.
    block.reset();
}

struct reserve_row {
    const char* name;
    dt_own_buffer_t mode;
    std::size_t capacity;
    bool moved;  // a new block replaces the old
};

void PrintTo(const reserve_row& r, std::ostream* out) { *out << r.name; }

class AudioDataReserve : public testing::TestWithParam<reserve_row> {};

// The bytes survive a move to a bigger block, and a borrowed block is never freed by the record
// (AddressSanitizer would see a stray free); size and samples do not change.
TEST_P(AudioDataReserve, KeepsTheBytesAndGrowsOnlyWhenSmaller) {
    const reserve_row& r = GetParam();
    const audio_format_ptr f = audio_format::create(8000, dt_sample_s16, 1);
    std::vector<std::uint8_t> caller = {1, 2, 3, 4, 5, 6};
    // Take mode needs a buffer from allocate, which the record will free; the other modes use the
    // vector's bytes directly.
    std::uint8_t* given = r.mode == dt_buffer_take ? audio_data_common::allocate(caller.size())
                                                    : caller.data();
    if (given != caller.data())
        std::copy(caller.begin(), caller.end(), given);
    audio_data_common block(f.get(), given, caller.size(), r.mode);
    const std::uint8_t* before = block.data();
    // The block moves only when the capacity exceeds the 6 bytes held: 7 moves it, 6 and 2 leave
    // it. This holds even in borrow mode.
    block.reserve(r.capacity);
    EXPECT_EQ(block.data() != before, r.moved);
    EXPECT_EQ(std::vector<std::uint8_t>(block.data(), block.data() + caller.size()), caller);
    EXPECT_EQ(block.size(), static_cast<int>(caller.size()));
    // 6 bytes of mono S16 are 3 samples, before and after the reserve.
    EXPECT_EQ(block.samples(), 3);
}

INSTANTIATE_TEST_SUITE_P(
    Table, AudioDataReserve,
    testing::Values(reserve_row{"borrowed_grows", dt_buffer_borrow, 64, true},
                    reserve_row{"taken_grows", dt_buffer_take, 64, true},
                    reserve_row{"copied_grows", dt_buffer_copy, 7, true},
                    reserve_row{"equal_capacity_stays", dt_buffer_copy, 6, false},
                    reserve_row{"smaller_capacity_stays", dt_buffer_borrow, 2, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AudioData, NullFormatIsRefused) {
    EXPECT_THROW(audio_data_common(nullptr, nullptr, 0, dt_buffer_borrow), errors::invalid_pointer);
}

}  // namespace
}  // namespace vantel::media
