/*
 * Checks BufferInputStream, a seek-and-read view over a byte vector. Seeks are relative to the
 * start, the current position or the end for whence 0, 1 and 2; seek returns 0 when it moves and 1
 * when it refuses. The tests also cover reads that stop at the vector's end, positions outside the
 * vector, and a shared vector that the stream keeps alive.
 */
#include "pipeline/input_stream.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <vector>

#include <boost/make_shared.hpp>

namespace vantel {
namespace media {
namespace {

// Byte i holds i, so the bytes a read returns show which positions they came from (sizes here stay
// under 256).
std::vector<unsigned char> counting_bytes(std::size_t size) {
    std::vector<unsigned char> bytes(size);
    std::iota(bytes.begin(), bytes.end(), static_cast<unsigned char>(0));
    return bytes;
}

// start is set first with whence 0; result is seek's return value and position is where the stream
// stands afterwards.
struct seek_case {
    const char* name;
    std::int64_t start;
    std::int64_t offset;
    std::int32_t whence;
    std::int64_t result;
    std::int64_t position;
};

// Makes gtest print the case's name rather than the struct's bytes.
void PrintTo(const seek_case& c, std::ostream* out) { *out << c.name; }

class BufferInputStreamSeek : public testing::TestWithParam<seek_case> {};

TEST_P(BufferInputStreamSeek, MovesAsTold) {
    const seek_case& c = GetParam();
    const auto bytes = counting_bytes(100);
    BufferInputStream stream(bytes);
    ASSERT_EQ(stream.seek(c.start, 0), 0);
    EXPECT_EQ(stream.seek(c.offset, c.whence), c.result);
    EXPECT_EQ(stream.position(), c.position);
}

// Traced from 50 in 100 bytes: whence 2 moves back by the offset, so 20 gives 80 and 200 stops at
// 0. Moves by INT64_MAX from 50, or back by INT64_MIN from 100, overflow and leave 50.
INSTANTIATE_TEST_SUITE_P(
    Cases, BufferInputStreamSeek,
    testing::Values(seek_case{"from_start", 50, 10, 0, 0, 10},
                    seek_case{"from_current", 50, -20, 1, 0, 30},
                    seek_case{"back_from_end", 50, 20, 2, 0, 80},
                    seek_case{"back_past_start_stops_at_0", 50, 200, 2, 0, 0},
                    seek_case{"unknown_whence_refused", 50, 10, 7, 1, 50},
                    seek_case{"overflowing_move_refused", 50, INT64_MAX, 1, 1, 50},
                    seek_case{"overflowing_end_refused", 50, INT64_MIN, 2, 1, 50}),
    [](const testing::TestParamInfo<seek_case>& info) { return std::string(info.param.name); });

// From 95, a 10-byte read gets only bytes 95..99 and leaves the position at 100; size still
// reports 100 after that.
TEST(BufferInputStream, ReadsUpToTheEndThenNothing) {
    const auto bytes = counting_bytes(100);
    BufferInputStream stream(bytes);
    ASSERT_EQ(stream.seek(95, 0), 0);
    unsigned char out[10] = {};
    EXPECT_EQ(stream.read(out, 10), 5);
    EXPECT_EQ(std::vector<unsigned char>(out, out + 5),
              std::vector<unsigned char>(bytes.begin() + 95, bytes.end()));
    EXPECT_EQ(stream.position(), 100);
    EXPECT_EQ(stream.read(out, 10), 0);
    EXPECT_EQ(stream.size(), 100);
}

// Positions outside the vector must not be read from (ASan sees any stray byte).
TEST(BufferInputStream, DeliversNothingOutsideTheVector) {
    const auto bytes = counting_bytes(16);
    BufferInputStream stream(bytes);
    unsigned char out[8] = {};
    for (std::int64_t position : {std::int64_t{-4}, std::int64_t{-100}, std::int64_t{16},
                                  std::int64_t{1000}}) {
        // Seeking to a negative or past-end position is accepted (returns 0), so the read alone
        // must return nothing.
        ASSERT_EQ(stream.seek(position, 0), 0);
        EXPECT_EQ(stream.read(out, sizeof out), 0) << position;
    }
    ASSERT_EQ(stream.seek(0, 0), 0);
    // A negative length also reads nothing.
    EXPECT_EQ(stream.read(out, -1), 0);
}

// The stream holds its own shared pointer, so the bytes stay readable after the caller's pointer
// is reset; out[3] is 3 from counting_bytes.
TEST(BufferInputStream, SharedVectorOutlivesTheCaller) {
    auto bytes = boost::make_shared<const std::vector<unsigned char>>(counting_bytes(4));
    BufferInputStream stream(bytes);
    bytes.reset();
    unsigned char out[4] = {};
    EXPECT_EQ(stream.read(out, 4), 4);
    EXPECT_EQ(out[3], 3);
}

}  // namespace
}  // namespace media
}  // namespace vantel
