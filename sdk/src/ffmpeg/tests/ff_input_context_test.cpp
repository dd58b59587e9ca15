/*
 * Tests the adapter that lets FFmpeg read from an InputStream. Its static read and seek callbacks
 * take the context as their opaque pointer and answer in FFmpeg's terms: a position or a size on
 * success, AVERROR_EOF past the end and AVERROR codes on failure. Each seek case moves to a start,
 * seeks, then reads one byte to see where the stream stands.
 */
#include "ffmpeg/ff_input_context.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <stdexcept>
#include <vector>

#include <boost/make_shared.hpp>

extern "C" {
#include <libavutil/error.h>
}

namespace vantel {
namespace media {
namespace {

struct seek_case {
    const char* name;
    std::int64_t start;
    std::int64_t offset;
    int whence;
    std::int64_t result;
    std::int64_t position;  // where the next read starts
};

void PrintTo(const seek_case& c, std::ostream* out) { *out << c.name; }

class FFMPEGInputContextSeek : public testing::TestWithParam<seek_case> {};

TEST_P(FFMPEGInputContextSeek, AnswersAsFFmpegExpects) {
    const seek_case& c = GetParam();
    // Each byte equals its index, so the byte read back names the stream position.
    std::vector<unsigned char> bytes(100);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<unsigned char>(i);
    auto stream = boost::make_shared<BufferInputStream>(bytes);
    FFMPEGInputContext input(stream);
    // The start seek must succeed before the case's own seek is tested.
    ASSERT_EQ(FFMPEGInputContext::seek(&input, c.start, SEEK_SET), c.start);
    EXPECT_EQ(FFMPEGInputContext::seek(&input, c.offset, c.whence), c.result);
    EXPECT_EQ(stream->position(), c.position);
    std::uint8_t next = 0;
    if (c.position < 100) {
        ASSERT_EQ(FFMPEGInputContext::read(&input, &next, 1), 1);
        EXPECT_EQ(next, c.position);
    } else {
        EXPECT_EQ(FFMPEGInputContext::read(&input, &next, 1), AVERROR_EOF);
    }
}

// AVSEEK_SIZE returns 100 without moving from 10. Going to 10 - 11 = -1 or to 10 + INT64_MAX gives
// EINVAL and leaves the position at 10. AVSEEK_FORCE does not change any result.
INSTANTIATE_TEST_SUITE_P(
    Cases, FFMPEGInputContextSeek,
    testing::Values(
        seek_case{"set", 10, 40, SEEK_SET, 40, 40},
        seek_case{"current", 10, 5, SEEK_CUR, 15, 15},
        seek_case{"end_counts_forward", 10, -10, SEEK_END, 90, 90},
        seek_case{"end_itself", 10, 0, SEEK_END, 100, 100},
        seek_case{"forced", 10, 60, SEEK_SET | AVSEEK_FORCE, 60, 60},
        seek_case{"size_does_not_move", 10, 0, AVSEEK_SIZE, 100, 10},
        seek_case{"forced_size", 10, 0, AVSEEK_SIZE | AVSEEK_FORCE, 100, 10},
        seek_case{"unknown_whence", 10, 0, 7, AVERROR(EINVAL), 10},
        seek_case{"before_start", 10, -11, SEEK_CUR, AVERROR(EINVAL), 10},
        seek_case{"overflow", 10, INT64_MAX, SEEK_CUR, AVERROR(EINVAL), 10}),
    [](const testing::TestParamInfo<seek_case>& info) { return std::string(info.param.name); });

// A stream that fails: reads report errors, seeks are refused, and one throws.
class broken_stream : public InputStream {
public:
    // read reports -1, seek answers 1 whatever was asked, and size throws.
    std::int32_t read(void*, std::int32_t) override { return -1; }
    std::int64_t seek(std::int64_t, std::int32_t) override { return 1; }
    std::int64_t size() override { throw std::runtime_error("no size"); }
};

// A seek to 5 that reports position 1 counts as failed. The exception from size is caught by the
// size query, and all three come back as AVERROR(EIO).
TEST(FFMPEGInputContext, StreamFailuresBecomeFFmpegErrors) {
    FFMPEGInputContext input(boost::make_shared<broken_stream>());
    std::uint8_t byte = 0;
    EXPECT_EQ(FFMPEGInputContext::read(&input, &byte, 1), AVERROR(EIO));
    EXPECT_EQ(FFMPEGInputContext::seek(&input, 5, SEEK_SET), AVERROR(EIO));
    EXPECT_EQ(FFMPEGInputContext::seek(&input, 0, AVSEEK_SIZE), AVERROR(EIO));
}

}  // namespace
}  // namespace media
}  // namespace vantel
