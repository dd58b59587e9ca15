/*
 * Exercises how media_splitter reports input it cannot open or read: empty and random bytes, a
 * missing file, names FFmpeg would take for protocols, a truncated clip, a clip whose audio stream
 * first shows up while reading, and an input stream that fails on a chosen read. Failures while
 * opening arrive as errors::failure with the FFmpeg function name and an errno code attached as
 * boost error info. Failures while reading arrive as media_splitter::error. Expected packet counts
 * come from ffprobe through probe_file, not from fixed numbers, and small helpers read, write and
 * generate whole byte buffers.
 */
#include "pipeline/media_splitter.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <vector>

#include <boost/exception/get_error_info.hpp>
#include <boost/make_shared.hpp>

extern "C" {
#include <libavutil/error.h>
}

#include "ffmpeg/tests/media_test_support.h"

namespace vantel {
namespace media {
namespace {

namespace fs = std::filesystem;

// Reads the whole file into memory; a file that cannot be opened yields an empty vector, because
// the failed stream ends the iteration at once.
std::vector<unsigned char> read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Truncates first, so a rerun fully replaces a longer file left by an earlier run.
void write_bytes(const std::string& path, const std::vector<unsigned char>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// Keeps only the low 8 bits of each 32-bit draw; the fixed seed gives the "random" case the same
// 64 KiB on every run.
std::vector<unsigned char> random_bytes(std::size_t size) {
    std::mt19937 generator(20240611);  // fixed: the same bytes every run
    std::vector<unsigned char> bytes(size);
    for (auto& byte : bytes)
        byte = static_cast<unsigned char>(generator());
    return bytes;
}

// Returns the FFmpeg call recorded in errinfo_api_function, or an empty string when none was
// attached, so callers compare strings instead of dereferencing null.
std::string failing_function(const errors::failure& error) {
    const char* const* name = boost::get_error_info<boost::errinfo_api_function>(error);
    return name ? *name : "";
}

// One row of the unopenable-input table: name labels the case and its scratch file, and bytes is
// the file's whole content.
struct unopenable_case {
    const char* name;
    std::vector<unsigned char> bytes;
};

// Prints only the name, so gtest does not dump up to 64 KiB of bytes in a failure message.
void PrintTo(const unopenable_case& c, std::ostream* out) { *out << c.name; }

class UnopenableInput : public testing::TestWithParam<unopenable_case> {};

// Writes the bytes to a scratch file and opens them by path; the error must name one of the two
// opening steps and carry a positive code.
TEST_P(UnopenableInput, ThrowsFailureByPath) {
    const std::string path = test::scratch_path(GetParam().name);
    write_bytes(path, GetParam().bytes);
    try {
        (void)media_splitter::create(path.c_str());
        FAIL() << "opened";
    } catch (const errors::failure& error) {
        // Either FFmpeg finds no format, or it finds one but no streams in it.
        const std::string function = failing_function(error);
        EXPECT_TRUE(function == "av_open_input_file" || function == "av_find_stream_info")
            << function;
        // ASSERT stops the test before the null pointer would be dereferenced.
        const int* code = boost::get_error_info<boost::errinfo_errno>(error);
        ASSERT_NE(code, nullptr);
        // A positive value means the code is stored errno-style, not as FFmpeg's negative AVERROR.
        EXPECT_GT(*code, 0);
    }
}

// The same bytes through a BufferInputStream with no format name; only the exception type is
// checked on this route.
TEST_P(UnopenableInput, ThrowsFailureByStream) {
    const auto stream = boost::make_shared<BufferInputStream>(GetParam().bytes);
    EXPECT_THROW((void)media_splitter::create(stream, ""), errors::failure);
}

// The case name becomes the test name suffix, giving ".../empty" and ".../random".
INSTANTIATE_TEST_SUITE_P(Inputs, UnopenableInput,
                         testing::Values(unopenable_case{"empty", {}},
                                         unopenable_case{"random", random_bytes(64 * 1024)}),
                         [](const auto& info) { return std::string(info.param.name); });

// The scratch path is never written, so av_open_input_file fails with ENOENT and the fixed message
// text.
TEST(MediaSplitter, MissingFileThrowsFailure) {
    const std::string path = test::scratch_path("does_not_exist.mp4");
    try {
        (void)media_splitter::create(path.c_str());
        FAIL() << "opened";
    } catch (const errors::failure& error) {
        EXPECT_STREQ(error.what(), "could't open file");
        EXPECT_EQ(failing_function(error), "av_open_input_file");
        const int* code = boost::get_error_info<boost::errinfo_errno>(error);
        ASSERT_NE(code, nullptr);
        EXPECT_EQ(*code, ENOENT);
    }
}

// Names that FFmpeg would take for protocols are file names here.
struct name_case {
    // A name relative to the working folder, opened exactly as written.
    const char* name;
    // When true the clip is copied under this name first and must open; when false opening must
    // fail.
    bool exists;
};

void PrintTo(const name_case& c, std::ostream* out) { *out << c.name; }

class ProtocolLikeName : public testing::TestWithParam<name_case> {};

TEST_P(ProtocolLikeName, IsOpenedAsAFileOrNotAtAll) {
    const fs::path folder = test::scratch_path("protocol_names");
    fs::create_directories(folder);
    // Overwriting keeps reruns working when an earlier run already left the copy there.
    if (GetParam().exists)
        fs::copy_file(test::media_path("video_only.mp4"), folder / GetParam().name,
                      fs::copy_options::overwrite_existing);
    // Bare names resolve against the working folder, so the test switches into the scratch folder.
    const fs::path previous = fs::current_path();
    fs::current_path(folder);
    // The guard's destructor restores the previous folder even when an assertion returns early or
    // a call throws, so later tests keep resolving relative paths as before.
    struct restore {
        fs::path to;
        ~restore() { fs::current_path(to); }
    } restore_folder{previous};

    if (GetParam().exists) {
        // One stream means the actual video_only.mp4 copy was read, not something the prefix
        // pointed at.
        EXPECT_EQ(media_splitter::create(GetParam().name)->file_info()->streams_count(), 1u);
    } else {
        EXPECT_THROW((void)media_splitter::create(GetParam().name), errors::failure);
    }
}

// Cases are named by index, since colons, dots and slashes cannot appear in test names.
INSTANTIATE_TEST_SUITE_P(
    Names, ProtocolLikeName,
    testing::Values(name_case{"concat:video_only.mp4", true},
                    name_case{"http:clip.mp4", true},
                    // Would read standard input, or a file the name only refers to.
                    name_case{"pipe:0", false},
                    name_case{"concat:../media/video_only.mp4", false}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// A cut download either ends early or fails, as FFmpeg sees it, but never crashes.
TEST(MediaSplitter, CutFileEndsShortOrFails) {
    const std::string path = test::media_path("cut_60.mp4");
    const test::probed_file probed = test::probe_file(path);
    // The uncut clip it is compared against, used to show the cut one yields fewer packets.
    const test::probed_file whole = test::probe_file(test::media_path("h264_aac_faststart.mp4"));
    media_splitter_ptr splitter;
    try {
        splitter = media_splitter::create(path.c_str());
    } catch (const errors::failure&) {
        // Refusing to open the cut file is an accepted outcome.
        return;
    }
    std::map<int, std::int64_t> counts;
    // Counts packets per stream index up to the end; a read error is also accepted but must carry
    // an errno code.
    try {
        while (const media_packet_ptr packet = splitter->read_packet())
            ++counts[packet->stream_index()];
    } catch (const media_splitter::error& error) {
        EXPECT_NE(boost::get_error_info<boost::errinfo_errno>(error), nullptr);
        return;
    }
    // A null packet without an error must mean end of file, not a silent stop.
    EXPECT_TRUE(splitter->eof());
    // Both probes must list the same streams, so indexes line up between them.
    ASSERT_EQ(probed.streams.size(), whole.streams.size());
    for (const test::probed_stream& stream : probed.streams) {
        EXPECT_EQ(counts[stream.index], stream.packets) << "stream " << stream.index;
        // Strictly fewer packets than the whole clip shows the cut actually shortened every
        // stream.
        EXPECT_LT(counts[stream.index], whole.streams[stream.index].packets);
    }
}

// MPEG-PS announces the sound only with its first packet, long after opening.
TEST(MediaSplitter, StreamsAppearingWhileReadingAreDescribed) {
    const std::string path = test::media_path("late_audio.mpg");
    const test::probed_file probed = test::probe_file(path);
    const media_splitter_ptr splitter = media_splitter::create(path.c_str());
    // If the clip ever announces both streams on opening it no longer covers late streams, hence
    // the message.
    ASSERT_EQ(splitter->file_info()->streams_count(), 1u) << "the clip no longer tests this";

    std::map<int, std::int64_t> counts;
    // emplace ignores later packets of the same stream, so this keeps the first packet of each.
    std::map<int, const media_packet_ptr> first;
    while (const media_packet_ptr packet = splitter->read_packet()) {
        // Each packet's index must already be counted in file_info when the packet is returned, so
        // the late stream is described no later than its first packet.
        ASSERT_LT(static_cast<std::uint32_t>(packet->stream_index()),
                  splitter->file_info()->streams_count());
        ++counts[packet->stream_index()];
        first.emplace(packet->stream_index(), packet);
    }
    ASSERT_EQ(splitter->file_info()->streams_count(), 2u);
    EXPECT_EQ(counts[0], probed.streams.at(0).packets);
    ASSERT_GT(counts[1], 0);
    const stream_info_ptr late = splitter->get_stream_info(1);
    EXPECT_EQ(first.at(1)->media_type(), AVMEDIA_TYPE_AUDIO);
    // The time base stamped on the first audio packet must match the one the stream description
    // reports afterwards.
    EXPECT_EQ(av_cmp_q(first.at(1)->time_base(), late->time_base()), 0);
}

// A stream that fails its n-th read, as a dropped network share does.
class failing_stream : public InputStream {
public:
    // fail_at counts reads from 1; a value the reads never reach leaves the stream working
    // throughout.
    failing_stream(const std::vector<unsigned char>& bytes, int fail_at)
        : inner_(bytes), fail_at_(fail_at) {}

    // Only the fail_at-th call returns -1; every later call reads the buffer again, so one failure
    // is injected per stream.
    std::int32_t read(void* destination, std::int32_t size) override {
        if (++reads_ == fail_at_) {
            failed_ = true;
            return -1;
        }
        return inner_.read(destination, size);
    }
    // Seeks never fail and do not count as reads.
    std::int64_t seek(std::int64_t offset, std::int32_t whence) override {
        return inner_.seek(offset, whence);
    }
    std::int64_t size() override { return inner_.size(); }

    // Tells the test whether the injected failure was ever reached.
    bool failed() const { return failed_; }

private:
    BufferInputStream inner_;
    int fail_at_;
    int reads_ = 0;
    bool failed_ = false;
};

class ReadFailure : public testing::TestWithParam<const char*> {};

TEST_P(ReadFailure, AtAnyStepIsReportedNeverTakenForTheEnd) {
    const std::vector<unsigned char> bytes = read_bytes(test::media_path(GetParam()));
    // Fails read 1, then read 2, and so on, each with a fresh stream and splitter, until a step
    // lies beyond the last read made.
    for (int step = 1;; ++step) {
        SCOPED_TRACE(step);
        const auto stream = boost::make_shared<failing_stream>(bytes, step);
        bool reported = false;
        try {
            const media_splitter_ptr splitter = media_splitter::create(stream, "");
            while (splitter->read_packet()) {
            }
        } catch (const errors::failure&) {
            // A failure while opening counts as reported.
            reported = true;
        } catch (const media_splitter::error& error) {
            const int* code = boost::get_error_info<boost::errinfo_errno>(error);
            ASSERT_NE(code, nullptr);
            // A failed read must surface as EIO, whatever FFmpeg made of the -1.
            EXPECT_EQ(*code, EIO);
            reported = true;
        }
        // An error must come exactly when the failure was injected: an error without it, or a
        // failed read taken quietly as end of file, both fail here.
        EXPECT_EQ(reported, stream->failed());
        if (!stream->failed())
            break;  // the whole input was read before the failing step
    }
}

INSTANTIATE_TEST_SUITE_P(Clips, ReadFailure,
                         testing::Values("h264_aac_stereo.mp4", "mpeg4_ac3_51.mkv"),
                         [](const auto& info) { return "clip" + std::to_string(info.index); });

}  // namespace
}  // namespace media
}  // namespace vantel
