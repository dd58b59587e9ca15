/*
 * Checks av_video_file, which opens one media file and exposes its first audio and video streams
 * as sides that read timed blocks and pictures and share the source's seek. In these clips audio
 * comes out as 44.1 kHz 16-bit stereo, in blocks sized by the requested milliseconds, and pictures
 * come out as RGB 640 pixels wide. Helpers use a Goertzel filter to find which test tone dominates
 * a block. The tests cover block sizing, seeking without stale sound, the end of input, format and
 * resolution changes, which sides exist, the bound on an unread side and re-enabling video.
 */
#include "ffmpeg/av_video_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <vector>

#include "ffmpeg/tests/media_test_support.h"

namespace vantel::media {
namespace {

using test::media_path;

// 440 Hz for 5 s, then 880 Hz for 5 s (stand-in for converter output, with a cover picture).
const char* const tones_mp3 = "preview_tones.mp3";
// 320x240 for 6 s, then 640x360 for 6 s, with sound; 25 pictures a second, a key frame a second.
const char* const resize_ts = "preview_resize.ts";

av_video_file_ptr open(const char* name) { return av_video_file::create(media_path(name).c_str()); }

// Power of the left channel of an S16 stereo block at `frequency` (Goertzel).
double power_at(const audio_data& block, double frequency) {
    // Two bytes per 16-bit value. Stereo interleaves left and right, so left samples sit at even
    // indices.
    std::vector<std::int16_t> samples(static_cast<std::size_t>(block.size()) / 2);
    std::memcpy(samples.data(), block.data(), samples.size() * 2);
    // The Goertzel coefficient for frequency at a fixed 44.1 kHz, the rate the first test checks.
    const double k = 2 * std::cos(2 * M_PI * frequency / 44100);
    double s1 = 0, s2 = 0;
    // Steps by two so the recurrence sees only the left channel.
    for (std::size_t i = 0; i < samples.size(); i += 2) {
        const double s0 = samples[i] + k * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    // The squared magnitude of the bin after the last sample. Callers only compare it between
    // frequencies.
    return s1 * s1 + s2 * s2 - k * s1 * s2;
}

// Which of the clip's two tones dominates the block: 440, 880, or 0 when neither clearly does.
int tone_of(const audio_data& block) {
    const double low = power_at(block, 440), high = power_at(block, 880);
    // A tenfold margin either way: powers of 50 and 3 give 440, while 50 and 10 give 0.
    return low > 10 * high ? 440 : high > 10 * low ? 880 : 0;
}

TEST(AvVideoFile, TenMillisecondReadsGive441FrameBlocksOnTheirOwnClock) {
    const av_video_file_ptr source = open(tones_mp3);
    audio_source* audio = source->audio_source();
    ASSERT_NE(audio, nullptr);
    const audio_format_ptr format = audio->format();
    EXPECT_EQ(format->sample_rate(), 44100);
    EXPECT_EQ(format->sample_format(), dt_sample_s16);
    EXPECT_EQ(format->channels(), 2);
    // About 10 s. The margin absorbs the few tens of milliseconds by which the decoded stream runs
    // over.
    EXPECT_NEAR(audio->duration(), 10031, 30);

    // 10 ms at 44100 Hz is 441 frames, and block times count from 0 on the audio side's own clock.
    for (int i = 0; i < 5; ++i) {
        const audio_data_timed_ptr block = audio->read(10);
        ASSERT_TRUE(block);
        EXPECT_EQ(block->data->samples(), 441);
        EXPECT_DOUBLE_EQ(block->duration, 10.0);
        EXPECT_DOUBLE_EQ(block->time, 10.0 * i);
    }
    EXPECT_DOUBLE_EQ(audio->time(), 50.0);
    // skip moves forward by the given milliseconds and returns the new time: 50 + 500 = 550.
    EXPECT_DOUBLE_EQ(audio->skip(500), 550.0);
}

struct length_case {
    double length_ms;
    int frames;  // 0: no block
};

std::ostream& operator<<(std::ostream& os, const length_case& c) { return os << c.length_ms << " ms"; }

class ReadLength : public testing::TestWithParam<length_case> {};

TEST_P(ReadLength, AsksForTheRoundedFrameCount) {
    const av_video_file_ptr source = open(tones_mp3);
    const audio_data_timed_ptr block = source->audio_source()->read(GetParam().length_ms);
    if (GetParam().frames == 0) {
        EXPECT_FALSE(block);
        EXPECT_DOUBLE_EQ(source->audio_source()->time(), 0.0);
    } else {
        ASSERT_TRUE(block);
        EXPECT_EQ(block->data->samples(), GetParam().frames);
    }
}

// The frame count is the length times 44.1, rounded. 0.0114 ms gives 0.503, so one frame. 0.011 ms
// gives 0.485, so zero: no block, and the time stays at 0, as for zero and negative lengths.
INSTANTIATE_TEST_SUITE_P(AvVideoFile, ReadLength,
                         testing::Values(length_case{10, 441}, length_case{1000, 44100},
                                         length_case{0.0114, 1}, length_case{0.011, 0},
                                         length_case{0, 0}, length_case{-20, 0}));

TEST(AvVideoFile, SeekPlaysTheNewPlaceWithoutStaleSound) {
    const av_video_file_ptr source = open(tones_mp3);
    audio_source* audio = source->audio_source();
    video_source* cover = source->video_source();
    ASSERT_NE(cover, nullptr);  // the embedded cover picture
    ASSERT_TRUE(cover->read(0));
    // The cover is a still picture. Its time is kept to check that seeking the source leaves it
    // alone.
    const double picture_time = cover->time();

    (void)audio->read(100);  // past the encoder's start-up
    EXPECT_EQ(tone_of(*audio->read(100)->data), 440);
    // The seek returns the time reached and moves the audio clock there, into the 880 Hz half.
    EXPECT_DOUBLE_EQ(source->seek(5000), 5000.0);
    EXPECT_DOUBLE_EQ(audio->time(), 5000.0);
    EXPECT_DOUBLE_EQ(cover->time(), picture_time);
    for (int i = 0; i < 5; ++i) {
        const audio_data_timed_ptr block = audio->read(100);
        ASSERT_TRUE(block);
        // Block times continue from the seek target in 100 ms steps.
        EXPECT_DOUBLE_EQ(block->time, 5000.0 + 100 * i);
        EXPECT_EQ(tone_of(*block->data), 880) << "block " << i;
    }

    source->seek(1000);
    EXPECT_EQ(tone_of(*audio->read(100)->data), 440);
    // Far from the change of tone, 440 Hz right after the seek would be left over from before
    // it. (The codec's first frame after a seek may come out nearly silent.)
    source->seek(7000);
    EXPECT_NE(tone_of(*audio->read(30)->data), 440);
    // The following block must hold the new tone.
    EXPECT_EQ(tone_of(*audio->read(100)->data), 880);
}

TEST(AvVideoFile, ReadsStayEmptyAtTheEndUntilASeek) {
    const av_video_file_ptr source = open(tones_mp3);
    audio_source* audio = source->audio_source();
    // One second before the end, reading in 300 ms blocks until none is returned.
    source->seek(9000);
    double total = 0;
    audio_data_timed_ptr last;
    while (const audio_data_timed_ptr block = audio->read(300)) {
        total += block->duration;
        last = block;
    }
    ASSERT_TRUE(last);
    // 300 ms is 13230 frames, and only a shorter remainder can come last.
    EXPECT_LT(last->data->samples(), 300 * 441 / 10) << "the last block is the short rest";
    // The blocks add up to what remains after 9000 ms, within 60 ms.
    EXPECT_NEAR(total, audio->duration() - 9000, 60);
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(audio->read(10));

    // A seek makes reading possible again, here from the start.
    source->seek(0);
    const audio_data_timed_ptr block = audio->read(10);
    ASSERT_TRUE(block);
    EXPECT_EQ(block->data->samples(), 441);
}

// One second at 44.1 kHz mono, then one at 48 kHz stereo: the decoded format changes midway.
TEST(AvVideoFile, SoundFlowsOnThroughAFormatChange) {
    const av_video_file_ptr source = open("rate_change.mp3");
    audio_source* audio = source->audio_source();
    double total = 0;
    double first_tone = 0, last_tone = 0;
    while (const audio_data_timed_ptr block = audio->read(100)) {
        // Block times stay contiguous across the change: each block starts where the summed
        // durations of the earlier ones end.
        EXPECT_DOUBLE_EQ(block->time, total);
        total += block->duration;
        // 300 ms falls in the first, 440 Hz part and 1500 ms in the second, 660 Hz part. Each
        // ratio must exceed 10.
        if (block->time == 300)
            first_tone = power_at(*block->data, 440) / power_at(*block->data, 660);
        if (block->time == 1500)
            last_tone = power_at(*block->data, 660) / power_at(*block->data, 440);
    }
    EXPECT_NEAR(total, 2000, 80);
    EXPECT_GT(first_tone, 10);
    EXPECT_GT(last_tone, 10);
}

struct sides_case {
    const char* file;
    bool video;
    bool audio;
    int picture_height;  // 640 pixels wide
};

std::ostream& operator<<(std::ostream& os, const sides_case& c) { return os << c.file; }

class Sides : public testing::TestWithParam<sides_case> {};

TEST_P(Sides, FirstStreamsBecomeTheSides) {
    const sides_case& c = GetParam();
    const av_video_file_ptr source = open(c.file);
    EXPECT_EQ(source->audio_source() != nullptr, c.audio);
    ASSERT_EQ(source->video_source() != nullptr, c.video);
    if (!c.video)
        return;
    video_source* video = source->video_source();
    EXPECT_EQ(video->format()->width(), 640);
    EXPECT_EQ(video->format()->height(), c.picture_height);
    EXPECT_EQ(video->format()->pixel_format(), dt_pix_fmt_rgb24);
    const video_data_timed_ptr picture = video->read(0);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->data->width(), 640);
    EXPECT_EQ(picture->data->height(), c.picture_height);
}

// The resize clip starts at 320x240, so its pictures are 640x480. The cover of the tones clip
// comes out square, 640x640.
INSTANTIATE_TEST_SUITE_P(AvVideoFile, Sides,
                         testing::Values(sides_case{"h264_aac_stereo.mp4", true, true, 360},
                                         sides_case{"video_only.mp4", true, false, 360},
                                         sides_case{"vorbis_audio.webm", false, true, 0},
                                         sides_case{resize_ts, true, true, 480},
                                         sides_case{tones_mp3, true, true, 640}));

TEST(AvVideoFile, OpeningAMissingFileThrows) {
    EXPECT_THROW((void)av_video_file::create(media_path("no_such_clip.mp4").c_str()),
                 errors::dt_error);
}

TEST(AvVideoFile, PicturesKeepTheirSizeWhenTheStreamChangesResolution) {
    const av_video_file_ptr source = open(resize_ts);
    video_source* video = source->video_source();
    int pictures = 0;
    double previous = -1;
    while (const video_data_timed_ptr picture = video->read(0)) {
        // The size stays 640x480 even after the stream switches to 640x360 halfway through.
        ASSERT_EQ(picture->data->width(), 640);
        ASSERT_EQ(picture->data->height(), 480);
        EXPECT_GT(picture->time, previous);
        previous = picture->time;
        ++pictures;
    }
    // 12 s at 25 pictures a second.
    EXPECT_EQ(pictures, 300);
}

double first_picture_time(av_source& source) {
    const video_data_timed_ptr picture = source.video_source()->read(0);
    // -1 when the video side has no picture to give.
    return picture ? picture->time : -1;
}

// A side nobody reads keeps only a bounded queue: its early packets are gone when it is read
// after all the sound, and it starts again cleanly at a later key frame.
TEST(AvVideoFile, UnreadVideoIsNotQueuedWithoutBound) {
    // The reference time of the first picture comes from a separate source that is opened only for
    // this.
    const double start = first_picture_time(*open(resize_ts));
    const av_video_file_ptr source = open(resize_ts);
    // Drains all the sound in 200 ms reads while the video side is never read.
    while (source->audio_source()->read(200)) {
    }
    const double resumed = first_picture_time(*source);
    // The first picture left is more than 5 s past the start. Earlier packets were dropped, and
    // decoding resumed at a later key frame.
    EXPECT_GT(resumed - start, 5000);
    int pictures = 1;
    while (source->video_source()->read(0))
        ++pictures;
    // Of 300 pictures in all, fewer than 100 remain, which is less than 4 s of pictures.
    EXPECT_LT(pictures, 100);
}

TEST(AvVideoFile, EnablingVideoAgainStartsAtTheCurrentPlace) {
    const double start = first_picture_time(*open(resize_ts));
    const av_video_file_ptr source = open(resize_ts);
    video_source* video = source->video_source();
    video->set_enabled(false);
    EXPECT_FALSE(video->enabled());
    // A disabled side returns nothing.
    EXPECT_FALSE(video->read(0));
    (void)source->audio_source()->read(3000);

    video->set_enabled(true);
    EXPECT_TRUE(video->enabled());
    // After 3000 ms of sound, the first picture is at least 2 s past the start rather than the
    // file's first one.
    EXPECT_GE(first_picture_time(*source) - start, 2000);
}

}  // namespace
}  // namespace vantel::media
