#include "ffmpeg/convert/convert_video_to_audio.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "convert_test_support.h"

namespace vantel {
namespace media {
namespace {

using test::report_recorder;
using settings_list = std::vector<std::pair<const char*, const char*>>;

nlohmann::json audio_stream_of(const std::string& path) {
    const nlohmann::json probed = test::probe(path);
    for (const auto& stream : probed.at("streams"))
        if (stream.value("codec_type", "") == "audio")
            return stream;
    return {};
}

// The sound as FFmpeg's tool decodes it, priming and padding dropped as the file marks them.
struct decoded_sound {
    long long samples = 0;  // per channel
    int rate = 0;
    std::string codec;

    [[nodiscard]] double seconds() const { return rate > 0 ? double(samples) / rate : 0.0; }
};

decoded_sound decode_sound(const std::string& path) {
    const nlohmann::json audio = audio_stream_of(path);
    decoded_sound sound;
    sound.rate = std::stoi(audio.value("sample_rate", "0"));
    sound.codec = audio.value("codec_name", "");
    const std::string bytes = test::run_command(
        "ffmpeg -nostdin -v error -i " + test::shell_quote(path) +
        " -map 0:a:0 -ac 1 -f s16le - | wc -c");
    sound.samples = std::stoll(bytes) / 2;
    return sound;
}

// The samples one packet of the output's encoder holds.
int encoder_frame(const decoded_sound& out) {
    if (out.codec == "mp3")
        return out.rate >= 32000 ? 1152 : 576;
    if (out.codec == "aac")
        return 1024;
    return 256;  // Vorbis' short block
}

// Converts `source` as the application asks and answers the output's path ("" on failure).
std::string convert(const std::string& source, const settings_list& entries,
                    const test::scratch_dir& dir, const std::string& name) {
    const std::string output = dir.file(name);
    const media_settings_ptr settings = media_settings::create();
    for (const auto& [key, value] : entries)
        settings->set(key, value);
    report_recorder recorder;
    const auto handle =
        convert_video_to_audio(source, output, recorder.callback(), settings, true, nullptr);
    const bool ended = recorder.wait_final();
    handle->wait();
    if (!ended || recorder.reports().back().state != remux::done)
        return {};
    return output;
}

double kbit_per_second(const std::string& path) {
    const decoded_sound sound = decode_sound(path);
    return std::filesystem::file_size(path) * 8.0 / sound.seconds() / 1000.0;
}

struct length_case {
    std::string name;
    const char* clip;
    const char* preset;
    const char* quality;  // "same" or a bit rate
};

void PrintTo(const length_case& c, std::ostream* out) { *out << c.name; }

class SoundLength : public testing::TestWithParam<length_case> {};

// Priming played as sound, or padding kept at the end, makes the output longer than its source
// and shifts it against the picture.
TEST_P(SoundLength, MatchesTheSourceWithinOneEncoderFrame) {
    const length_case& c = GetParam();
    const std::string source = test::media_path(c.clip);
    test::scratch_dir dir;
    settings_list settings{{"preset", c.preset}};
    if (std::string(c.quality) == "same")
        settings.emplace_back("same-audio-bitrate", "1");
    else
        settings.emplace_back("audio-bitrate", c.quality);
    const std::string output = convert(source, settings, dir, "out");
    ASSERT_FALSE(output.empty());

    const decoded_sound in = decode_sound(source);
    const decoded_sound out = decode_sound(output);
    ASSERT_GT(in.samples, 0);
    ASSERT_GT(out.rate, 0);
    const double frame_seconds = double(encoder_frame(out)) / out.rate;
    EXPECT_NEAR(out.seconds(), in.seconds(), frame_seconds)
        << out.samples << " samples at " << out.rate << " Hz from " << in.samples << " at "
        << in.rate << " Hz";
}

std::vector<length_case> length_cases() {
    struct source {
        const char* name;
        const char* clip;
    };
    static const source sources[] = {
        {"aac_44k", "h264_aac_stereo.mp4"}, {"aac_8k", "aac_8k.mp4"},
        {"mp3", "mp3_with_cover.mp3"},      {"ac3", "mpeg4_ac3_51.mkv"},
        {"vorbis", "vorbis_audio.webm"},    {"opus", "opus_audio.webm"},
        {"pcm", "pcm24_96k.mov"},
    };
    static const char* const presets[] = {"mp3", "m4a", "ogg"};
    // "same" lets a matching source be copied; 320000 makes every pair re-encode and asks more
    // than low sample rates allow.
    static const char* const qualities[] = {"same", "320000"};
    std::vector<length_case> cases;
    for (const source& s : sources)
        for (const char* preset : presets)
            for (const char* quality : qualities) {
                const bool same = std::string(quality) == "same";
                cases.push_back({std::string(s.name) + "_to_" + preset + (same ? "_same" : "_320k"),
                                 s.clip, preset, quality});
            }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Sources, SoundLength, testing::ValuesIn(length_cases()),
                         [](const testing::TestParamInfo<length_case>& info) {
                             return info.param.name;
                         });

// The requested rate reaches the Vorbis encoder, and it is libvorbis that writes the stream.
TEST(OggQuality, FollowsTheRequestedRate) {
    test::scratch_dir dir;
    const std::string source = test::media_path("aac_256k.mp4");
    const std::string low = convert(source, {{"preset", "ogg"}, {"audio-bitrate", "128000"}},
                                    dir, "128k.ogg");
    const std::string high = convert(source, {{"preset", "ogg"}, {"audio-bitrate", "320000"}},
                                     dir, "320k.ogg");
    ASSERT_FALSE(low.empty());
    ASSERT_FALSE(high.empty());
    EXPECT_GE(std::filesystem::file_size(high), 1.8 * std::filesystem::file_size(low));
    const nlohmann::json audio = audio_stream_of(high);
    const std::string encoder = audio.value("tags", nlohmann::json::object()).value("encoder", "");
    EXPECT_NE(encoder.find("libvorbis"), std::string::npos) << encoder;
}

struct same_quality_case {
    const char* name;
    const char* clip;
    const char* preset;
    double lowest_kbit;  // of the output, measured from its size and decoded length
    double highest_kbit;
    int nominal;  // the rate the stream's header names: what the encoder was asked for
};

void PrintTo(const same_quality_case& c, std::ostream* out) { *out << c.name; }

class SameQuality : public testing::TestWithParam<same_quality_case> {};

// "Same quality" never falls below what the source spends, nor below "High" for a lossless
// source whose rate the container does not give.
TEST_P(SameQuality, KeepsTheSourceRate) {
    const same_quality_case& c = GetParam();
    test::scratch_dir dir;
    const std::string output =
        convert(test::media_path(c.clip), {{"preset", c.preset}, {"same-audio-bitrate", "1"}},
                dir, "out");
    ASSERT_FALSE(output.empty());
    const double rate = kbit_per_second(output);
    EXPECT_GE(rate, c.lowest_kbit);
    EXPECT_LE(rate, c.highest_kbit);
    // Vorbis spends what plain test sound needs, below its target; the header says what was
    // asked.
    EXPECT_GE(std::stoi(audio_stream_of(output).value("bit_rate", "0")), c.nominal);
}

INSTANTIATE_TEST_SUITE_P(
    Sources, SameQuality,
    testing::Values(
        same_quality_case{"aac_256k_to_ogg", "aac_256k.mp4", "ogg", 140.0, 400.0, 160000},
        same_quality_case{"flac_mkv_to_mp3", "flac_video.mkv", "mp3", 315.0, 330.0, 320000},
        same_quality_case{"pcm_mov_to_mp3", "pcm24_96k.mov", "mp3", 315.0, 330.0, 320000}),
    [](const testing::TestParamInfo<same_quality_case>& info) {
        return std::string(info.param.name);
    });

}  // namespace
}  // namespace media
}  // namespace vantel
