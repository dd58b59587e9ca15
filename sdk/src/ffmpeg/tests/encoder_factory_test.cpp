/*
 * Tests how the encoder factory turns names of the form "vantel/<token>" into audio and video
 * encoders, how caller settings and the input format combine, and how registrations behave. A
 * table test runs each name through both creators and sorts the result into found, empty or a
 * thrown invalid_operation. The registration test counts calls through global counters, so each
 * creator's count covers the whole test binary.
 */
#include "ffmpeg/encoder_factory.h"

#include <gtest/gtest.h>

#include "media/audio_format.h"
#include "media/media_packet.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace vantel {
namespace media {
namespace {

// Runs in its own test binary: the built-in names must resolve with nothing registered by hand.
enum class outcome { found, empty, invalid_operation };

// One table row: a name, then the outcome expected from the audio creator and from the video
// creator.
struct name_case {
    const char* name;
    outcome audio;
    outcome video;
};

// Prints only the quoted name, so a failing row is identified by its name.
std::ostream& operator<<(std::ostream& out, const name_case& c) {
    return out << '"' << c.name << '"';
}

// Both creators get the same fixture: an audio codec, a video codec, a 16x16 picture and a frame
// rate.
class EncoderNames : public testing::TestWithParam<name_case> {
protected:
    const audio_format_ptr format_ = audio_format::create(44100, dt_sample_s16, 2, 3);
    const media_settings_ptr settings_ = media_settings::create()
                                             ->set("audio-codec", "libvorbis")
                                             ->set("video-codec", "mjpeg")
                                             ->set("width", 16)
                                             ->set("height", 16)
                                             ->set("video-frame-rate", "1");
};

// Calls `make` once. A non-null result is found and a null one is empty; any exception other than
// invalid_operation propagates and fails the test.
template <typename Make>
outcome outcome_of(Make make) {
    try {
        return make() ? outcome::found : outcome::empty;
    } catch (const errors::invalid_operation&) {
        return outcome::invalid_operation;
    }
}

TEST_P(EncoderNames, ResolveByTheSecondToken) {
    const name_case& c = GetParam();
    EXPECT_EQ(outcome_of([&] { return create_audio_encoder(c.name, format_.get(), settings_); }),
              c.audio);
    EXPECT_EQ(outcome_of([&] { return create_video_encoder(c.name, settings_); }), c.video);
}

// Only the second slash-separated token counts, and case matters: "ffmpeg/extra" resolves like
// "ffmpeg", "FFmpeg" is empty, "vantel/ppm" is video only, and a name with no slash after a prefix
// throws.
INSTANTIATE_TEST_SUITE_P(
    Table, EncoderNames,
    testing::Values(name_case{"vantel/ffmpeg", outcome::found, outcome::found},
                    name_case{"vantel/ffmpeg/extra", outcome::found, outcome::found},
                    name_case{"vantel/ppm", outcome::empty, outcome::found},
                    name_case{"vantel/FFmpeg", outcome::empty, outcome::empty},
                    name_case{"vantel//ffmpeg", outcome::empty, outcome::empty},
                    name_case{"vantel/", outcome::empty, outcome::empty},
                    name_case{"vantel", outcome::invalid_operation, outcome::invalid_operation},
                    name_case{"ffmpeg", outcome::invalid_operation, outcome::invalid_operation},
                    name_case{"/ffmpeg", outcome::invalid_operation, outcome::invalid_operation},
                    name_case{"", outcome::invalid_operation, outcome::invalid_operation}));

// Without a name argument, the video creator takes the name from the "video_encoder" setting and
// throws when that setting is missing; the ppm encoder has no codec context.
TEST(EncoderFactory, VideoNameComesFromSettings) {
    EXPECT_THROW((void)create_video_encoder(media_settings::create()), errors::invalid_operation);
    const video_encoder_queue_ptr ppm =
        create_video_encoder(media_settings::create()->set("video_encoder", "vantel/ppm"));
    ASSERT_TRUE(ppm);
    EXPECT_EQ(ppm->codec_context(), nullptr);
    EXPECT_TRUE(create_video_encoder("vantel/ppm"));
}

// The format's 32000 Hz overrides the caller's 8000, yet the caller's settings keep 8000 and gain
// no channel count, so the factory edits a copy.
TEST(EncoderFactory, InputFormatOverridesCallerKeysInACopy) {
    const media_settings_ptr settings = media_settings::create()
                                            ->set("audio-codec", "libvorbis")
                                            ->set("audio-sample-rate", 8000);
    const audio_format_ptr format = audio_format::create(32000, dt_sample_fltp, 1, 4);
    const audio_encoder_queue_ptr encoder = create_audio_encoder("vantel/ffmpeg", format.get(), settings);
    ASSERT_TRUE(encoder);
    EXPECT_EQ(encoder->output_format()->sample_rate(), 32000);
    EXPECT_EQ(static_cast<AVCodecContext*>(encoder->codec_context())->sample_rate, 32000);
    EXPECT_EQ(settings->get("audio-sample-rate"), "8000");
    EXPECT_FALSE(settings->has("audio-channels-count"));
}

// Does nothing, so a creator can return a non-null Impl that needs no codec.
struct counting_impl : video_encoder_queue::Impl {
    void open() override {}
    void push(const video_data*) override {}
    void push_timed(const media_data_timed<video_data>*) override {}
    media_packet_ptr pop() override { return {}; }
};

// Counts of creator calls, kept global because the creators are plain function pointers.
int made_first = 0;
int made_second = 0;
video_encoder_queue::Impl* make_first(const media_settings_ptr&) {
    ++made_first;
    return new counting_impl;
}
video_encoder_queue::Impl* make_second(const media_settings_ptr&) {
    ++made_second;
    return new counting_impl;
}

// "first-again" stays unknown because make_first is already registered under "first". make_second
// cannot take "first" or the built-in "ppm", so it never runs.
TEST(EncoderFactory, RegistrationNeverReplacesAndRegistersOncePerCreator) {
    const encoder_registrar<video_encoder_queue::Impl, make_first> first("first");
    const encoder_registrar<video_encoder_queue::Impl, make_first> again("first-again");
    const encoder_registrar<video_encoder_queue::Impl, make_second> taken("first");
    EXPECT_FALSE(create_video_encoder("vantel/first-again"));
    EXPECT_TRUE(create_video_encoder("vantel/first"));
    EXPECT_EQ(made_first, 1);
    EXPECT_EQ(made_second, 0);
    EXPECT_FALSE(register_video_encoder("ppm", make_second));
    EXPECT_FALSE(create_video_encoder("vantel/ppm")->codec_context());
    EXPECT_EQ(made_second, 0);
}

}  // namespace
}  // namespace media
}  // namespace vantel
