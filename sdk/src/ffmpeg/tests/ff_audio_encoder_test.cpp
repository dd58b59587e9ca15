/*
 * Tests the FFmpeg audio encoder from input samples to a probed file. encode_file pushes a sine
 * through an encoder queue made by the factory and pops packets as they appear. A muxer writes
 * those packets, and ffprobe's report of the file is checked for codec, container, channels, rate,
 * decoded length and bit rate. Other tests cover the encoder's choice of the nearest format it
 * supports, refusal of bad settings, and the queue's call order: open, push, pop until empty, then
 * flush and pop again. After a flush, push throws.
 */
#include "ffmpeg/ff_audio_encoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

#include "pipeline/audio_encoder_queue.h"
#include "ffmpeg/encoder_factory.h"
#include "ffmpeg/media_muxer_creator.h"
#include "media/media_packet.h"
#include "output_test_support.h"

extern "C" {
#include <libavutil/channel_layout.h>
}

namespace vantel {
namespace media {
namespace {

// One encoder and container to try, with the codec and format names ffprobe should report for the
// result.
struct target {
    const char* codec;
    const char* container;  // muxer name
    const char* extension;
    int bitrate;
    const char* probed_codec;
    const char* probed_format;
    int max_channels;  // 0: the encoder lists no layouts and always gets stereo
    double bitrate_tolerance;  // 0: exact stream bit rate
};

// One input format; the channel count is derived from the number of bits set in layout.
struct input {
    int sample_format;
    int sample_rate;
    std::uint64_t layout;
};

std::ostream& operator<<(std::ostream& out, const target& t) {
    return out << t.codec << "@" << t.bitrate;
}
std::ostream& operator<<(std::ostream& out, const input& i) {
    return out << sample_format_to_string(i.sample_format) << "/" << i.sample_rate << "/0x"
               << std::hex << i.layout << std::dec;
}

// Length of every encoded file, in seconds of input.
constexpr int seconds = 3;

// Encodes `seconds` of sine through the factory names into `path`, in blocks of 1000 frames
// (not a multiple of any codec's frame size, so the drain has a short frame to send).
void encode_file(const target& t, const audio_format& format, const std::string& path) {
    const media_settings_ptr settings =
        media_settings::create()->set("audio-codec", t.codec)->set("audio-bitrate", t.bitrate);
    // The encoder queue is made by the factory from the input format and the settings.
    const audio_encoder_queue_ptr encoder = create_audio_encoder("vantel/ffmpeg", &format, settings);
    ASSERT_TRUE(encoder);
    // The muxer is given the encoder's codec context, so it must be created after the encoder and
    // before either is opened.
    const media_muxer_ptr muxer = media_muxer_creator::create(
        std::string("ffmpeg/") + t.container, path, {encoder->codec_context()});
    encoder->open();
    muxer->open();
    // Moves every packet ready so far into the muxer as stream 0. It is called after each push so
    // the queue never holds more than one block's output.
    const auto write_waiting = [&] {
        while (const media_packet_ptr packet = encoder->pop())
            muxer->write_packet(packet, 0);
    };
    // For 44100 Hz, total is 132300 frames. After 132 blocks of 1000, the last block holds 300
    // frames. The third argument to make_sine is the starting frame, so the tone continues across
    // blocks.
    const int total = seconds * format.sample_rate();
    for (int done = 0; done < total; done += 1000) {
        encoder->push(test::make_sine(format, std::min(1000, total - done), done));
        write_waiting();
    }
    // The flush sends the short final frame and the codec's delay out. close then finishes the
    // file.
    encoder->flush();
    write_waiting();
    muxer->close();
}

class EncodeAudio : public testing::TestWithParam<std::tuple<target, input>> {};

TEST_P(EncodeAudio, ProbedOutputHasCodecRateAndWholeDuration) {
    const auto& [t, in] = GetParam();
    // The channel count is the number of bits in the layout mask, for example 6 for 5.1.
    const audio_format_ptr format = audio_format::create(
        in.sample_rate, in.sample_format, av_popcount64(in.layout), in.layout);
    test::scratch_dir dir;
    const std::string path = dir.file(std::string("out.") + t.extension);
    encode_file(t, *format, path);

    // The report lists packets and frames in one array, which the loop below walks.
    const nlohmann::json report = test::probe(path, true);
    ASSERT_TRUE(report.contains("streams")) << report.dump();
    ASSERT_EQ(report["streams"].size(), 1U);
    const auto& stream = report["streams"][0];
    EXPECT_EQ(stream["codec_name"], t.probed_codec);
    EXPECT_EQ(report["format"]["format_name"], t.probed_format);
    // Encoders without layouts always write stereo. Otherwise input channels are capped: 5.1 into
    // libmp3lame gives 2, mono stays 1.
    EXPECT_EQ(stream["channels"], t.max_channels == 0 ? 2 : std::min(format->channels(), t.max_channels));
    const int rate = std::stoi(stream["sample_rate"].get<std::string>());

    long long payload_bytes = 0;
    long long decoded_frames = 0;
    // Packet sizes arrive as strings, while frame sample counts arrive as numbers.
    for (const auto& entry : report["packets_and_frames"]) {
        if (entry["type"] == "packet")
            payload_bytes += std::stoll(entry["size"].get<std::string>());
        else
            decoded_frames += entry["nb_samples"].get<long long>();
    }
    // The decoded length must reach the full input length. For example, 132300 frames at 44100 Hz
    // is exactly 3 seconds, so a drop at the trailer shows here.
    const double decoded_seconds = static_cast<double>(decoded_frames) / rate;
    EXPECT_GE(decoded_seconds, seconds) << "samples lost before the trailer";

    // A tolerance of 0 means the stream's stated bit rate must equal the requested one exactly.
    if (t.bitrate_tolerance == 0) {
        EXPECT_EQ(stream["bit_rate"], std::to_string(t.bitrate));
    } else {
        // Bits divided by decoded seconds. For aac at 128000 with a tolerance of 0.10, anything
        // from 115200 to 140800 passes.
        const double measured = payload_bytes * 8 / decoded_seconds;
        // Mono made stereo repeats one channel, which a coupling encoder stores almost free.
        if (t.max_channels == 0 && format->channels() == 1)
            EXPECT_LE(measured, t.bitrate * (1 + t.bitrate_tolerance));
        else
            EXPECT_NEAR(measured, t.bitrate, t.bitrate * t.bitrate_tolerance);
    }
}

// The format name ffprobe reports for files of the mp4 family.
constexpr const char* mp4_family = "mov,mp4,m4a,3gp,3g2,mj2";

struct choice_case {
    const char* codec;
    int sample_format;
    int sample_rate;
    std::uint64_t layout;
    int chosen_format;
    int chosen_rate;
    int chosen_channels;
};

std::ostream& operator<<(std::ostream& out, const choice_case& c) {
    return out << c.codec << " " << sample_format_to_string(c.sample_format) << "/" << c.sample_rate
               << "/0x" << std::hex << c.layout << std::dec;
}

class ChooseOutputFormat : public testing::TestWithParam<choice_case> {};

TEST_P(ChooseOutputFormat, ClosestFormatTheEncoderSupports) {
    const choice_case& c = GetParam();
    const audio_format_ptr in =
        audio_format::create(c.sample_rate, c.sample_format, av_popcount64(c.layout), c.layout);
    // The encoder reads the input format and codec only from these settings.
    media_settings_ptr settings = audio_format::to_settings(in.get())->set("audio-codec", c.codec);
    ffmpeg_audio_encoder encoder(settings);
    const audio_format_ptr out = encoder.output_format();
    EXPECT_EQ(out->sample_format(), c.chosen_format);
    EXPECT_EQ(out->sample_rate(), c.chosen_rate);
    EXPECT_EQ(out->channels(), c.chosen_channels);
    // Each call returns a new object, so the two pointers differ even though the formats are
    // equal.
    EXPECT_NE(encoder.output_format(), out) << "a new copy per call";
    // open succeeding shows the codec accepts the chosen format.
    encoder.open();  // the codec accepts what was chosen
}

// Each row lists the input format, rate and layout, then the format, rate and channel count
// expected back. For example, s16 at 44000 Hz stereo into libmp3lame becomes s16p at 44100 Hz
// stereo.
INSTANTIATE_TEST_SUITE_P(
    Table, ChooseOutputFormat,
    testing::Values(
        // libmp3lame lists S32P, FLTP, S16P; rates 44100, 48000, 32000, ...; mono and stereo.
        choice_case{"libmp3lame", dt_sample_s16, 44000, AV_CH_LAYOUT_STEREO, dt_sample_s16p, 44100, 2},
        choice_case{"libmp3lame", dt_sample_flt, 46050, AV_CH_LAYOUT_MONO, dt_sample_fltp, 44100, 1},
        choice_case{"libmp3lame", dt_sample_dbl, 48000, AV_CH_LAYOUT_5POINT1, dt_sample_s32p, 48000, 2},
        // aac and libvorbis list no layouts: everything becomes stereo.
        choice_case{"aac", dt_sample_s16, 44100, AV_CH_LAYOUT_5POINT1, dt_sample_fltp, 44100, 2},
        choice_case{"libvorbis", dt_sample_fltp, 22050, AV_CH_LAYOUT_MONO, dt_sample_fltp, 22050, 2},
        // libvorbis lists no rates but sets up only from 8 to 50 kHz.
        choice_case{"libvorbis", dt_sample_fltp, 7350, AV_CH_LAYOUT_MONO, dt_sample_fltp, 8000, 2},
        choice_case{"libvorbis", dt_sample_s16, 96000, AV_CH_LAYOUT_STEREO, dt_sample_fltp, 48000, 2},
        // aac lists 7350 Hz, its lowest.
        choice_case{"aac", dt_sample_fltp, 7350, AV_CH_LAYOUT_MONO, dt_sample_fltp, 7350, 2}));

// Null settings and a codec name that cannot be found throw the queue's error. An empty sample
// rate fails when it is converted to a number.
TEST(FfmpegAudioEncoder, RefusesBadSettings) {
    const media_settings_ptr format =
        audio_format::to_settings(audio_format::create(44100, dt_sample_s16, 2, 3).get());
    EXPECT_THROW(ffmpeg_audio_encoder(nullptr), audio_encoder_queue::error);
    for (const char* codec : {"", "no-such-codec"}) {
        try {
            ffmpeg_audio_encoder encoder(media_settings::create(format)->set("audio-codec", codec));
            ADD_FAILURE() << codec;
        } catch (const audio_encoder_queue::error& e) {
            // The exact message text is part of what is tested.
            EXPECT_STREQ(e.what(), "audio encoder: could't find codec");
        }
    }
    media_settings_ptr no_rate = media_settings::create(format)->set("audio-codec", "aac");
    no_rate->set("audio-sample-rate", "");
    EXPECT_THROW(ffmpeg_audio_encoder{no_rate}, boost::bad_lexical_cast);
}

// With libvorbis, 100 mono samples are less than one frame. They are held in the queue until the
// flush.
TEST(FfmpegAudioEncoder, QueueHoldsPartialFramesUntilDrained) {
    const auto s16 = audio_format::create(44100, dt_sample_s16, 1, AV_CH_LAYOUT_MONO);
    const audio_encoder_queue_ptr encoder = create_audio_encoder(
        "vantel/ffmpeg", s16.get(), media_settings::create()->set("audio-codec", "libvorbis"));
    encoder->open();
    // Nothing can come out before the first push, and this encoder has no aux handle.
    EXPECT_FALSE(encoder->pop());
    EXPECT_FALSE(encoder->aux_handle());
    // Starting at INT64_MIN lets the first packet pass the order check.
    std::int64_t last_pts = INT64_MIN;
    int packets = 0;
    const auto pop_all = [&] {
        while (const media_packet_ptr packet = encoder->pop()) {
            EXPECT_GT(packet->pts(), last_pts) << "packets come out in order";
            last_pts = packet->pts();
            ++packets;
        }
    };
    encoder->push(test::make_sine(*s16, 100, 0));
    pop_all();
    encoder->flush();
    pop_all();
    EXPECT_GT(packets, 0) << "100 samples are not lost";
    // A second flush with nothing left must not throw. A push after a flush must throw.
    encoder->flush();  // nothing left: no error
    EXPECT_FALSE(encoder->pop());
    EXPECT_THROW(encoder->push(test::make_sine(*s16, 100, 100)), audio_encoder_queue::error);
}

// Raising the requested bit rate 2.5 times must make the file more than 1.8 times as large.
TEST(FfmpegAudioEncoder, VorbisQualityChoiceChangesTheOutput) {
    const audio_format_ptr format = audio_format::create(44100, dt_sample_fltp, 2, 3);
    std::uintmax_t sizes[2] = {};
    test::scratch_dir dir;
    for (int i = 0; i < 2; ++i) {
        const int bitrate = i == 0 ? 128000 : 320000;
        const std::string path = dir.file("q" + std::to_string(i) + ".ogg");
        encode_file(target{"libvorbis", "ogg", "ogg", bitrate, "vorbis", "ogg", 0, 0.15}, *format, path);
        sizes[i] = std::filesystem::file_size(path);
    }
    EXPECT_GT(static_cast<double>(sizes[1]), 1.8 * static_cast<double>(sizes[0]));
}

// Mono, stereo and 5.1, in packed and planar formats at 44.1 and 48 kHz.
const auto all_inputs =
    testing::Values(input{dt_sample_s16, 44100, AV_CH_LAYOUT_MONO},
                    input{dt_sample_fltp, 48000, AV_CH_LAYOUT_STEREO},
                    input{dt_sample_s16, 48000, AV_CH_LAYOUT_5POINT1},
                    input{dt_sample_fltp, 44100, AV_CH_LAYOUT_5POINT1});

// Five targets times four inputs gives 20 encode cases.
INSTANTIATE_TEST_SUITE_P(
    AllInputs, EncodeAudio,
    testing::Combine(
        testing::Values(target{"libmp3lame", "mp3", "mp3", 128000, "mp3", "mp3", 2, 0},
                        target{"libmp3lame", "mp3", "mp3", 256000, "mp3", "mp3", 2, 0},
                        target{"libmp3lame", "mp3", "mp3", 320000, "mp3", "mp3", 2, 0},
                        target{"aac", "ipod", "m4a", 128000, "aac", mp4_family, 0, 0.10},
                        target{"libvorbis", "ogg", "ogg", 128000, "vorbis", "ogg", 0, 0.15}),
        all_inputs));

// One channel cannot carry these rates in AAC or Vorbis: the encoders refuse or fall short.
INSTANTIATE_TEST_SUITE_P(
    HighRates, EncodeAudio,
    testing::Combine(
        testing::Values(target{"aac", "ipod", "m4a", 256000, "aac", mp4_family, 0, 0.10},
                        target{"libvorbis", "ogg", "ogg", 320000, "vorbis", "ogg", 0, 0.15}),
        testing::Values(input{dt_sample_fltp, 48000, AV_CH_LAYOUT_STEREO},
                        input{dt_sample_s16, 44100, AV_CH_LAYOUT_5POINT1})));

}  // namespace
}  // namespace media
}  // namespace vantel
