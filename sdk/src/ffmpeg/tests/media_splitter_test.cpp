/*
 * Runs media_splitter over generated clips, each opened by path or from an in-memory
 * BufferInputStream, and checks what it reports against ffprobe's view of the same file: container
 * and stream descriptions, packet counts per stream, a seek to the middle, and the end-of-file
 * state. The fixture probes the clip and opens a splitter in SetUp, so each test starts at the
 * beginning of a freshly opened file. A second suite checks that the format name passed with a
 * stream does not stop it from opening.
 */
#include "pipeline/media_splitter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <map>
#include <vector>

#include <boost/make_shared.hpp>

extern "C" {
#include <libavcodec/packet.h>
#include <libavutil/mathematics.h>
}

#include "ffmpeg/tests/media_test_support.h"

namespace vantel {
namespace media {
namespace {

// Whether the fixture opens the clip by file name or hands over a buffered copy of its bytes.
enum class open_mode { path, input_stream };

struct clip_case {
    const char* file;
    open_mode mode;
};

// Labels a case in gtest output, e.g. "mpeg4_ac3_51.mkv by stream".
void PrintTo(const clip_case& c, std::ostream* out) {
    *out << c.file << (c.mode == open_mode::path ? " by path" : " by stream");
}

// "h264_aac_stereo.mp4" opened by stream becomes "h264_aac_stereo_mp4_stream", since test names
// allow only letters, digits and underscores.
std::string case_name(const testing::TestParamInfo<clip_case>& info) {
    return test::case_name(info.param.file) + (info.param.mode == open_mode::path ? "_path" : "_stream");
}

class MediaSplitterClip : public testing::TestWithParam<clip_case> {
protected:
    void SetUp() override {
        path_ = test::media_path(GetParam().file);
        probed_ = test::probe_file(path_);
        splitter_ = open();
    }

    media_splitter_ptr open() {
        if (GetParam().mode == open_mode::path)
            return media_splitter::create(path_.c_str());
        // The bytes go into the member bytes_, so the buffer lives as long as the fixture's
        // splitter.
        std::ifstream in(path_, std::ios::binary);
        bytes_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        return media_splitter::create(boost::make_shared<BufferInputStream>(bytes_), "");
    }

    // The stream av_seek_frame follows when given no stream: the first video, else audio.
    int default_stream() const {
        // Video is tried first across all streams, then audio; e.g. an audio-only m4a gives its
        // audio stream.
        for (int type : {AVMEDIA_TYPE_VIDEO, AVMEDIA_TYPE_AUDIO})
            for (const auto& stream : probed_.streams)
                if (stream.media_type == type)
                    return stream.index;
        // With neither kind present, stream 0 is used.
        return 0;
    }

    std::string path_;
    std::vector<unsigned char> bytes_;  // outlives splitter_, which reads it in place
    test::probed_file probed_;
    media_splitter_ptr splitter_;
};

TEST_P(MediaSplitterClip, DescribesTheContainerAsFfprobe) {
    const file_info_general_ptr info = splitter_->file_info();
    // A stream has no file name, so the splitter reports the fixed name "inputstream".
    EXPECT_EQ(info->file_name(), GetParam().mode == open_mode::path ? path_ : "inputstream");
    EXPECT_EQ(info->format_name(), probed_.format_name);
    EXPECT_EQ(info->streams_count(), probed_.streams.size());
    ASSERT_TRUE(probed_.duration);
    EXPECT_EQ(info->duration(), *probed_.duration);
    // The container's time base is microseconds, the unit of ffprobe's converted duration.
    EXPECT_EQ(av_cmp_q(info->time_base(), AVRational{1, 1000000}), 0);
    EXPECT_EQ(info->reserved(), 0u);
    EXPECT_TRUE(info->metadata().empty());
}

TEST_P(MediaSplitterClip, DescribesEachStreamAsFfprobe) {
    for (const test::probed_stream& probed : probed_.streams) {
        SCOPED_TRACE(probed.index);
        const stream_info_ptr stream = splitter_->get_stream_info(probed.index);
        EXPECT_EQ(stream->index(), probed.index);
        EXPECT_EQ(stream->decoder_info()->codec_type(), probed.media_type);
        EXPECT_EQ(av_cmp_q(stream->time_base(), probed.time_base), 0);
        if (probed.duration) {
            EXPECT_EQ(stream->duration(), *probed.duration);
        } else {
            // Without a duration of its own the stream lasts as long as the container.
            const std::int64_t tick = av_rescale_q(1, probed.time_base, AV_TIME_BASE_Q);
            EXPECT_NEAR(av_rescale_q(stream->duration(), probed.time_base, AV_TIME_BASE_Q),
                        *probed_.duration, tick);
        }
    }
    // One past the last index must be refused with invalid_argument.
    EXPECT_THROW((void)splitter_->get_stream_info(probed_.streams.size()),
                 errors::invalid_argument);
}

TEST_P(MediaSplitterClip, ReadsEveryPacketFfprobeCounts) {
    std::map<int, std::int64_t> counts;
    while (const media_packet_ptr packet = splitter_->read_packet()) {
        // eof stays false for as long as packets keep coming.
        ASSERT_FALSE(splitter_->eof());
        const int index = packet->stream_index();
        ASSERT_LT(static_cast<std::size_t>(index), probed_.streams.size());
        ++counts[index];
        EXPECT_EQ(packet->media_type(), probed_.streams[index].media_type);
        EXPECT_EQ(av_cmp_q(packet->time_base(), probed_.streams[index].time_base), 0);
        ASSERT_GT(packet->size(), 0);
    }
    EXPECT_TRUE(splitter_->eof());
    for (const test::probed_stream& probed : probed_.streams)
        EXPECT_EQ(counts[probed.index], probed.packets) << "stream " << probed.index;

    // Another read after the end returns nothing and leaves eof set.
    EXPECT_FALSE(splitter_->read_packet());
    EXPECT_TRUE(splitter_->eof());
}

TEST_P(MediaSplitterClip, SeekToTheMiddleLandsWithinOneGop) {
    const int stream = default_stream();
    const AVRational time_base = probed_.streams.at(stream).time_base;
    const std::vector<std::int64_t> keys = test::probe_key_frames(path_, stream);
    ASSERT_FALSE(keys.empty());
    const std::int64_t middle = *probed_.duration / 2;
    // Half the container duration in microseconds, rescaled; e.g. 10 s in a 1/90000 time base
    // gives 450000.
    const std::int64_t target = av_rescale_q(middle, AV_TIME_BASE_Q, time_base);
    // The key frames either side of the middle bound where a seek may land.
    auto after = std::upper_bound(keys.begin(), keys.end(), target);
    const std::int64_t low = after == keys.begin() ? keys.front() : *std::prev(after);
    const std::int64_t high = after == keys.end() ? keys.back() : *after;

    // The seek position is in microseconds, like middle.
    splitter_->seek(middle);
    media_packet_ptr packet;
    // Packets of other streams are skipped until the first one from the seeked stream.
    do
        packet = splitter_->read_packet();
    while (packet && packet->stream_index() != stream);
    ASSERT_TRUE(packet);
    EXPECT_TRUE(packet->flags() & AV_PKT_FLAG_KEY);
    EXPECT_GE(packet->pts(), low);
    EXPECT_LE(packet->pts(), high);
}

TEST_P(MediaSplitterClip, ReadAfterEndThenSeekClearsEof) {
    while (splitter_->read_packet()) {
    }
    ASSERT_TRUE(splitter_->eof());
    // The seek itself does not clear eof.
    splitter_->seek(0);
    EXPECT_TRUE(splitter_->eof());  // until the next read
    EXPECT_TRUE(splitter_->read_packet());
    EXPECT_FALSE(splitter_->eof());
}

// Some clips appear only by path, so not every container goes through the stream route.
INSTANTIATE_TEST_SUITE_P(
    Clips, MediaSplitterClip,
    testing::Values(clip_case{"h264_aac_stereo.mp4", open_mode::path},
                    clip_case{"h264_aac_stereo.mp4", open_mode::input_stream},
                    clip_case{"mpeg4_ac3_51.mkv", open_mode::path},
                    clip_case{"mpeg4_ac3_51.mkv", open_mode::input_stream},
                    clip_case{"vorbis_audio.webm", open_mode::path},
                    clip_case{"pcm24_96k.mov", open_mode::path},
                    clip_case{"pcm24_96k.mov", open_mode::input_stream},
                    clip_case{"aac_mono_22k.m4a", open_mode::path},
                    clip_case{"video_only.mp4", open_mode::path}),
    case_name);

class MediaSplitterFormatName : public testing::TestWithParam<const char*> {};

// An empty or unknown name lets FFmpeg probe; a known one is used as given.
TEST_P(MediaSplitterFormatName, OpensTheStream) {
    const std::string path = test::media_path("mpeg4_ac3_51.mkv");
    std::ifstream in(path, std::ios::binary);
    const std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(in),
                                           std::istreambuf_iterator<char>()};
    const media_splitter_ptr splitter =
        media_splitter::create(boost::make_shared<BufferInputStream>(bytes), GetParam());
    // Whichever name was given, the detected format must equal ffprobe's.
    EXPECT_EQ(splitter->file_info()->format_name(), test::probe_file(path).format_name);
    EXPECT_TRUE(splitter->read_packet());
}

INSTANTIATE_TEST_SUITE_P(Names, MediaSplitterFormatName,
                         testing::Values("", "no_such_format", "matroska"));

}  // namespace
}  // namespace media
}  // namespace vantel
