#include "ffmpeg/ff_audio_encoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

#include "audio_encoder_queue.h"
#include "ffmpeg/encoder_factory.h"
#include "ffmpeg/media_muxer_creator.h"
#include "media_packet.h"
#include "output_test_support.h"

extern "C" {
#include <libavutil/channel_layout.h>
}

namespace vantel {
namespace media {
namespace {

struct target {
    const char* codec;
    const char* container;  // muxer name
    const char* extension;
    int bitrate;
    const char* probed_codec;
    const char* probed_format;
    int max_channels;
    double bitrate_tolerance;  // 0: exact stream bit rate
};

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

constexpr int seconds = 3;

// Encodes `seconds` of sine through the factory names into `path`, in blocks of 1000 frames
// (not a multiple of any codec's frame size, so the drain has a short frame to send).
void encode_file(const target& t, const audio_format& format, const std::string& path) {
    const media_settings_ptr settings =
        media_settings::create()->set("audio-codec", t.codec)->set("audio-bitrate", t.bitrate);
    const audio_encoder_queue_ptr encoder = create_audio_encoder("vantel/ffmpeg", &format, settings);
    ASSERT_TRUE(encoder);
    const media_muxer_ptr muxer = media_muxer_creator::create(
        std::string("ffmpeg/") + t.container, path, {encoder->codec_context()});
    encoder->open();
    muxer->open();
    const auto write_waiting = [&] {
        while (const media_packet_ptr packet = encoder->pop())
            muxer->write_packet(packet, 0);
    };
    const int total = seconds * format.sample_rate();
    for (int done = 0; done < total; done += 1000) {
        encoder->push(test::make_sine(format, std::min(1000, total - done), done));
        write_waiting();
    }
    encoder->flush();
    write_waiting();
    muxer->close();
}

class EncodeAudio : public testing::TestWithParam<std::tuple<target, input>> {};

TEST_P(EncodeAudio, ProbedOutputHasCodecRateAndWholeDuration) {
    const auto& [t, in] = GetParam();
    const audio_format_ptr format = audio_format::create(
        in.sample_rate, in.sample_format, av_popcount64(in.layout), in.layout);
    test::scratch_dir dir;
    const std::string path = dir.file(std::string("out.") + t.extension);
    encode_file(t, *format, path);

    const nlohmann::json report = test::probe(path, true);
    ASSERT_TRUE(report.contains("streams")) << report.dump();
    ASSERT_EQ(report["streams"].size(), 1U);
    const auto& stream = report["streams"][0];
    EXPECT_EQ(stream["codec_name"], t.probed_codec);
    EXPECT_EQ(report["format"]["format_name"], t.probed_format);
    EXPECT_EQ(stream["channels"], std::min(format->channels(), t.max_channels));
    const int rate = std::stoi(stream["sample_rate"].get<std::string>());

    long long payload_bytes = 0;
    long long decoded_frames = 0;
    for (const auto& entry : report["packets_and_frames"]) {
        if (entry["type"] == "packet")
            payload_bytes += std::stoll(entry["size"].get<std::string>());
        else
            decoded_frames += entry["nb_samples"].get<long long>();
    }
    const double decoded_seconds = static_cast<double>(decoded_frames) / rate;
    EXPECT_GE(decoded_seconds, seconds) << "samples lost before the trailer";

    if (t.bitrate_tolerance == 0) {
        EXPECT_EQ(stream["bit_rate"], std::to_string(t.bitrate));
    } else {
        const double measured = payload_bytes * 8 / decoded_seconds;
        EXPECT_NEAR(measured, t.bitrate, t.bitrate * t.bitrate_tolerance);
    }
}

constexpr const char* mp4_family = "mov,mp4,m4a,3gp,3g2,mj2";

const auto all_inputs =
    testing::Values(input{dt_sample_s16, 44100, AV_CH_LAYOUT_MONO},
                    input{dt_sample_fltp, 48000, AV_CH_LAYOUT_STEREO},
                    input{dt_sample_s16, 48000, AV_CH_LAYOUT_5POINT1},
                    input{dt_sample_fltp, 44100, AV_CH_LAYOUT_5POINT1});

INSTANTIATE_TEST_SUITE_P(
    AllInputs, EncodeAudio,
    testing::Combine(
        testing::Values(target{"libmp3lame", "mp3", "mp3", 128000, "mp3", "mp3", 2, 0},
                        target{"libmp3lame", "mp3", "mp3", 256000, "mp3", "mp3", 2, 0},
                        target{"libmp3lame", "mp3", "mp3", 320000, "mp3", "mp3", 2, 0},
                        target{"aac", "ipod", "m4a", 128000, "aac", mp4_family, 8, 0.10},
                        target{"libvorbis", "ogg", "ogg", 128000, "vorbis", "ogg", 8, 0.15}),
        all_inputs));

// One channel cannot carry these rates in AAC or Vorbis: the encoders refuse or fall short.
INSTANTIATE_TEST_SUITE_P(
    HighRates, EncodeAudio,
    testing::Combine(
        testing::Values(target{"aac", "ipod", "m4a", 256000, "aac", mp4_family, 8, 0.10},
                        target{"libvorbis", "ogg", "ogg", 320000, "vorbis", "ogg", 8, 0.15}),
        testing::Values(input{dt_sample_fltp, 48000, AV_CH_LAYOUT_STEREO},
                        input{dt_sample_s16, 44100, AV_CH_LAYOUT_5POINT1})));

}  // namespace
}  // namespace media
}  // namespace vantel
