/*
 * Checks reading a decoded audio track from a media file in timed blocks. A track is created from
 * a path, an optional wanted format (null keeps the stream's own) and a loop flag. read(ms) then
 * returns blocks until the input ends, and seek moves the read position. Tests compare formats and
 * frame counts with the probe and decode helpers from the test support. They also check a tone at
 * the very end, conversion to another rate and type, a mid-stream format change, open failures,
 * duration, seeking and looping.
 */
#include "ffmpeg/audio_track_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ffmpeg/tests/decode_test_support.h"

namespace vantel {
namespace media {
namespace {

struct clip_case {
    const char* name;
};

void PrintTo(const clip_case& c, std::ostream* out) { *out << c.name; }

class AudioTrackClip : public testing::TestWithParam<clip_case> {};

TEST_P(AudioTrackClip, ReadsWholeSecondsAndEverySample) {
    const std::string path = test::media_path(GetParam().name);
    // With a null format the track keeps the stream's own rate and channels, which the two checks
    // below compare with the probe.
    auto track = audio_track_file::create(path, nullptr, false);
    const int rate = track->format()->sample_rate();
    EXPECT_EQ(rate, test::probe_number(path, "a:0", "sample_rate"));
    EXPECT_EQ(track->format()->channels(), test::probe_number(path, "a:0", "channels"));
    std::int64_t frames = 0;
    int index = 0;
    bool short_block_seen = false;
    // Each read asks for 1000 ms, so a full block holds exactly rate frames and starts 1000 ms
    // after the one before.
    while (auto block = track->read(1000.0)) {
        EXPECT_FALSE(short_block_seen) << "a short block before the last";
        EXPECT_DOUBLE_EQ(block->time, 1000.0 * index);
        EXPECT_EQ(block->data->sample_format(), track->format()->sample_format());
        EXPECT_LE(block->data->samples(), rate);
        // The duration derives from the frame count: 22050 frames at 44100 Hz give 500 ms.
        EXPECT_DOUBLE_EQ(block->duration, block->data->samples() * 1000.0 / rate);
        // Set after the check above, so a short block is allowed only as the last one.
        short_block_seen = block->data->samples() < rate;
        frames += block->data->samples();
        ++index;
    }
    // Every decoded frame is delivered once, with nothing dropped or padded.
    EXPECT_EQ(frames, test::ffmpeg_decoded_frames(path));
    // The end is sticky: repeated reads after it keep returning empty.
    EXPECT_FALSE(track->read(1000.0));
    EXPECT_FALSE(track->read(1000.0));
}

INSTANTIATE_TEST_SUITE_P(Clips, AudioTrackClip,
                         testing::Values(clip_case{"h264_aac_stereo.mp4"},
                                         clip_case{"mpeg4_ac3_51.mkv"},
                                         clip_case{"pcm24_96k.mov"},
                                         clip_case{"aac_mono_22k.m4a"}),
                         [](const auto& info) { return test::case_name(info.param.name); });

// The clip is silent but for a 1 kHz tone in its last 200 ms.
TEST(AudioTrackFile, DeliversTheMarkerAtTheVeryEnd) {
    const std::string path = test::media_path("aac_end_marker.m4a");
    // Float mono, so each frame is one float and the loop below can append the buffer as it is.
    auto wanted = audio_format::create(44100, dt_sample_flt, 1);
    auto track = audio_track_file::create(path, wanted.get(), false);
    std::vector<float> samples;
    while (auto block = track->read(1000.0)) {
        const auto* data = reinterpret_cast<const float*>(block->data->data());
        samples.insert(samples.end(), data, data + block->data->samples());
    }
    ASSERT_EQ(static_cast<std::int64_t>(samples.size()), test::ffmpeg_decoded_frames(path));
    auto rms = [&](std::size_t from, std::size_t to) {
        double sum = 0.0;
        for (std::size_t i = from; i < to; ++i)
            sum += samples[i] * samples[i];
        return std::sqrt(sum / static_cast<double>(to - from));
    };
    const std::size_t end = samples.size();
    // 6615 frames, or 150 ms, kept inside the 200 ms tone so that no edge is counted.
    const std::size_t tail = 44100 * 150 / 1000;  // well inside the marker
    // Everything but the last half second (22050 frames) must be near silent.
    EXPECT_LT(rms(0, end - 44100 / 2), 0.01);
    EXPECT_GT(rms(end - tail, end), 0.25);
    int crossings = 0;
    // Counts sign changes. A 1 kHz tone crosses zero twice a cycle, so 150 ms gives about 300.
    for (std::size_t i = end - tail + 1; i < end; ++i)
        crossings += (samples[i - 1] < 0.0f) != (samples[i] < 0.0f);
    EXPECT_NEAR(crossings, 2 * 150, 15) << "not a 1 kHz tone";
}

TEST(AudioTrackFile, ConvertsToTheWantedFormatWithTheResamplerTail) {
    const std::string path = test::media_path("h264_aac_stereo.mp4");
    // 48 kHz 16-bit stereo, so a 1000 ms read must come back as 48000 frames.
    auto wanted = audio_format::create(48000, dt_sample_s16, 2, 3);
    auto track = audio_track_file::create(path, wanted.get(), false);
    std::int64_t frames = 0;
    auto first = track->read(1000.0);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->data->samples(), 48000);
    EXPECT_EQ(first->data->sample_format(), dt_sample_s16);
    frames += first->data->samples();
    while (auto block = track->read(1000.0))
        frames += block->data->samples();
    // The decoded frame count is scaled by 48000/44100, so 441000 decoded frames would give
    // 480000. The 2-frame margin leaves no room for a dropped resampler tail.
    const double expected = test::ffmpeg_decoded_frames(path) * 48000.0 / 44100.0;
    EXPECT_NEAR(static_cast<double>(frames), expected, 2.0);
}

// Joined MP3 streams of 44.1 kHz mono and 48 kHz stereo: each part is converted from its own
// format, so the sound keeps its length.
TEST(AudioTrackFile, FormatChangeMidStreamKeepsTheLength) {
    auto wanted = audio_format::create(48000, dt_sample_flt, 2, 3);
    auto track = audio_track_file::create(test::media_path("rate_change.mp3"), wanted.get(), false);
    std::int64_t frames = 0;
    while (auto block = track->read(1000.0))
        frames += block->data->samples();
    // Only the first part is scaled to 48 kHz. The second already runs at the wanted rate and
    // counts as decoded.
    const double expected =
        test::ffmpeg_decoded_frames(test::media_path("rate_part_a.mp3")) * 48000.0 / 44100.0 +
        test::ffmpeg_decoded_frames(test::media_path("rate_part_b.mp3"));
    EXPECT_NEAR(static_cast<double>(frames), expected, 300.0);
}

// message is the whole what() text expected from the thrown error.
struct open_failure_case {
    const char* name;
    const char* message;
};

void PrintTo(const open_failure_case& c, std::ostream* out) { *out << c.name; }

class AudioTrackOpenFailure : public testing::TestWithParam<open_failure_case> {};

TEST_P(AudioTrackOpenFailure, ExplainsWhy) {
    try {
        (void)audio_track_file::create(test::media_path(GetParam().name), nullptr, false);
        // Reached only if create returned instead of throwing.
        FAIL() << "opened";
    } catch (const audio_track_file::error& error) {
        EXPECT_STREQ(error.what(), GetParam().message);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AudioTrackOpenFailure,
    testing::Values(open_failure_case{"missing.mp4", "audio_track_file error: media_splitter fail"},
                    open_failure_case{"video_only.mp4", "audio_track_file error: no audio"}),
    [](const auto& info) { return test::case_name(info.param.name); });

TEST(AudioTrackFile, DurationComesFromTheStream) {
    const std::string path = test::media_path("aac_mono_22k.m4a");
    auto track = audio_track_file::create(path, nullptr, false);
    const auto probed = test::probe_file(path);
    const auto& stream = probed.streams.at(0);
    ASSERT_TRUE(stream.duration);
    // The stream duration is in time-base units. Multiplying by the time base gives seconds, and
    // by 1000 gives milliseconds.
    EXPECT_NEAR(track->duration(), *stream.duration * av_q2d(stream.time_base) * 1000.0, 1e-6);
}

// All times are fractions of the track's duration. A negative next_time means no read follows the
// seek.
struct seek_case {
    const char* label;
    bool looping;
    double request;        // in durations
    double returned;       // in durations
    double next_time;      // in durations: the time of the block after the seek
};

void PrintTo(const seek_case& c, std::ostream* out) { *out << c.label; }

class AudioTrackSeek : public testing::TestWithParam<seek_case> {};

TEST_P(AudioTrackSeek, ClampsOrWrapsTheRequest) {
    const auto& c = GetParam();
    auto track = audio_track_file::create(test::media_path("aac_mono_22k.m4a"), nullptr, c.looping);
    // The loop below reads to the end first. A looping track never ends, so for it the loop stops
    // once the position passes four durations.
    const double duration = track->duration();
    // From the end of the input, too: a seek resumes reading.
    while (track->read(1000.0) && track->position() < 4 * duration) {
    }
    // seek returns the position it settled on, and position() must agree with it.
    EXPECT_DOUBLE_EQ(track->seek(c.request * duration), c.returned * duration);
    EXPECT_DOUBLE_EQ(track->position(), c.returned * duration);
    // A negative next_time marks a seek to the end, where no block is expected.
    if (c.next_time >= 0) {
        auto block = track->read(100.0);
        ASSERT_TRUE(block);
        EXPECT_DOUBLE_EQ(block->time, c.next_time * duration);
    }
}

// Without looping, a seek past the end clamps to the duration, while one before the start keeps
// its negative time. With looping, 1.5 durations stays 1.5 and reading goes on from there.
INSTANTIATE_TEST_SUITE_P(Cases, AudioTrackSeek,
                         testing::Values(seek_case{"middle", false, 0.5, 0.5, 0.5},
                                         seek_case{"past_the_end", false, 1.5, 1.0, -1},
                                         seek_case{"before_the_start", false, -0.2, -0.2, -0.2},
                                         seek_case{"looping_past_the_end", true, 1.5, 1.5, 1.5}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(AudioTrackFile, LoopingReadsOnPastTheEnd) {
    auto track = audio_track_file::create(test::media_path("aac_mono_22k.m4a"), nullptr, true);
    const double duration = track->duration();
    // Reaching 2.5 durations wraps the input twice, and every block is still a full second of
    // frames.
    while (track->position() < 2.5 * duration) {
        auto block = track->read(1000.0);
        ASSERT_TRUE(block);
        ASSERT_EQ(block->data->samples(), track->format()->sample_rate());
    }
}

}  // namespace
}  // namespace media
}  // namespace vantel
