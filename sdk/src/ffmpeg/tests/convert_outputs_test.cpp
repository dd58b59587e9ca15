/*
 * Runs whole conversions through convert_video_to_audio and checks the result as a listener would
 * find it. Each Conversion case takes a source clip and its settings, and waits for the single
 * final report and then for the handle. It then checks the report sequence, whether the output's
 * audio packets hash the same as the source's, and what ffprobe finds: codec, container, channels,
 * sample rate, a cover picture and a loud tail. Two single tests check that an MP3 copy keeps the
 * source's own cover, and that 320k MP3 output has constant-size frames and the source's full
 * length.
 */
#include "ffmpeg/convert/convert_video_to_audio.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>

#include "convert_test_support.h"

namespace vantel {
namespace media {
namespace {

using test::report_recorder;

struct conversion_case {
    const char* name;
    // Called when the test starts, to get the source path.
    std::string (*clip)();
    std::vector<std::pair<const char*, const char*>> settings;
    bool copied;            // the audio packets are the source's
    const char* codec;      // of the output's audio
    const char* format;     // a name in ffprobe's format_name
    // std::nullopt skips the check, as the marker cases do for both channels and rate.
    std::optional<int> channels;
    std::optional<int> sample_rate;
    bool cover;             // a 320-pixel-wide attached picture
    bool tail_marker;       // the source's last 200 ms hold a 1 kHz tone
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const conversion_case& c, std::ostream* out) { *out << c.name; }

// Each helper returns a source path and fits the clip field's signature.
std::string mp4_128k() { return test::h264_aac_128k(); }
std::string mp4_96k() { return test::media_path("h264_aac_stereo.mp4"); }
std::string end_marker() { return test::media_path("aac_end_marker.m4a"); }
std::string ac3_51() { return test::media_path("mpeg4_ac3_51.mkv"); }
std::string pcm_96k() { return test::media_path("pcm24_96k.mov"); }
std::string aac_7350() { return test::media_path("aac_mono_7350.m4a"); }
std::string vorbis_webm() { return test::media_path("vorbis_audio.webm"); }
std::string mp3_cover() { return test::media_path("mp3_with_cover.mp3"); }

// The first stream of the given codec_type, or a null JSON value when there is none, which callers
// test with is_null; at throws if the probe has no "streams".
nlohmann::json stream_of(const nlohmann::json& probed, const std::string& type) {
    for (const auto& stream : probed.at("streams"))
        if (stream.value("codec_type", "") == type)
            return stream;
    return {};
}

class Conversion : public testing::TestWithParam<conversion_case> {};

TEST_P(Conversion, WritesTheRequestedAudio) {
    const conversion_case& c = GetParam();
    const std::string source = c.clip();
    test::scratch_dir dir;
    // No extension here, so the output's format must come from the preset alone.
    const std::string output = dir.file("out");
    // The caller reserves its name with an empty file; the result replaces it.
    std::ofstream(output).close();
    const media_settings_ptr settings = media_settings::create();
    for (const auto& [key, value] : c.settings)
        settings->set(key, value);

    report_recorder recorder;
    const auto handle = convert_video_to_audio(source, output, recorder.callback(), settings,
                                               true, nullptr);
    // Waits for the final report, then for the job itself, so the output is complete before it is
    // probed.
    ASSERT_TRUE(recorder.wait_final());
    handle->wait();
    const auto reports = recorder.reports();
    ASSERT_EQ(recorder.finals().size(), 1u);
    EXPECT_EQ(reports.back().state, remux::done);
    EXPECT_EQ(reports.back().value, 1.0);
    if (c.copied) {
        EXPECT_EQ(reports.size(), 1u) << "a stream copy reports only its end";
        EXPECT_EQ(test::audio_packets_md5(output), test::audio_packets_md5(source));
    } else {
        // A transcode must change the packets; equal hashes would mean a copy was made instead.
        EXPECT_NE(test::audio_packets_md5(output), test::audio_packets_md5(source));
        double last = 0.0;
        // Every report but the last must be progress, never falling and never above 1.0; the last
        // one is the final.
        for (std::size_t i = 0; i + 1 < reports.size(); ++i) {
            ASSERT_EQ(reports[i].state, remux::progress);
            EXPECT_GE(reports[i].value, last);
            EXPECT_LE(reports[i].value, 1.0);
            last = reports[i].value;
        }
        // If there are no progress reports, last stays 0.0 and this fails, so a transcode must
        // report progress up to its end.
        EXPECT_GE(last, 0.99);
    }

    const nlohmann::json probed = test::probe(output);
    const nlohmann::json audio = stream_of(probed, "audio");
    ASSERT_FALSE(audio.is_null());
    EXPECT_EQ(audio.value("codec_name", ""), c.codec);
    // A substring match, since ffprobe names several formats for one demuxer: "mp4" is found in
    // "mov,mp4,m4a,3gp,3g2,mj2".
    EXPECT_NE(probed.at("format").value("format_name", "").find(c.format), std::string::npos);
    if (c.channels) {
        EXPECT_EQ(audio.value("channels", 0), *c.channels);
    }
    if (c.sample_rate) {
        // ffprobe writes sample_rate as a string, hence stoi.
        EXPECT_EQ(std::stoi(audio.value("sample_rate", "0")), *c.sample_rate);
    }
    const nlohmann::json video = stream_of(probed, "video");
    if (c.cover) {
        ASSERT_FALSE(video.is_null());
        EXPECT_EQ(video.value("width", 0), 320);
        EXPECT_EQ(video.at("disposition").value("attached_pic", 0), 1);
    } else {
        // Without an expected cover there must be no video stream at all, so ogg_drops_cover fails
        // if the picture survives embed-cover.
        EXPECT_TRUE(video.is_null());
    }
    if (c.tail_marker) {
        // The marker is loud against silence; losing the end of the sound loses it.
        EXPECT_GT(test::tail_peak_db(output, 0.1), -20.0);
    }
}

// The m4a pair differs only in the requested rate: 128000 matches the source and copies, while
// 256000 forces a transcode. The surround, 96 kHz PCM and 7350 Hz sources expect two channels at
// 48000 or 8000 Hz. The WebM Vorbis source is copied into Ogg when the same rate is asked.
INSTANTIATE_TEST_SUITE_P(
    Cases, Conversion,
    testing::Values(
        conversion_case{"m4a_copy", mp4_128k, {{"preset", "m4a"}, {"audio-bitrate", "128000"}},
                        true, "aac", "mp4", 2, 44100, false, false},
        conversion_case{"m4a_transcode", mp4_128k, {{"preset", "m4a"}, {"audio-bitrate", "256000"}},
                        false, "aac", "mp4", 2, 44100, false, false},
        conversion_case{"mp3_with_cover", mp4_96k,
                        {{"preset", "mp3"}, {"audio-bitrate", "320000"}, {"embed-cover", "1"}},
                        false, "mp3", "mp3", 2, 44100, true, false},
        conversion_case{"ogg_drops_cover", mp4_96k, {{"preset", "ogg"}, {"embed-cover", "1"}},
                        false, "vorbis", "ogg", 2, 44100, false, false},
        conversion_case{"marker_mp3", end_marker, {{"preset", "mp3"}, {"audio-bitrate", "320000"}},
                        false, "mp3", "mp3", std::nullopt, std::nullopt, false, true},
        conversion_case{"marker_m4a", end_marker, {{"preset", "m4a"}, {"audio-bitrate", "256000"}},
                        false, "aac", "mp4", std::nullopt, std::nullopt, false, true},
        conversion_case{"surround_to_stereo_mp3", ac3_51, {{"preset", "mp3"}}, false, "mp3", "mp3",
                        2, 48000, false, false},
        conversion_case{"pcm_96k_to_48k_mp3", pcm_96k, {{"preset", "mp3"}}, false, "mp3", "mp3",
                        2, 48000, false, false},
        conversion_case{"aac_7350_to_8k_ogg", aac_7350, {{"preset", "ogg"}}, false, "vorbis", "ogg",
                        2, 8000, false, false},
        conversion_case{"vorbis_webm_copy", vorbis_webm,
                        {{"preset", "ogg"}, {"same-audio-bitrate", "1"}}, true, "vorbis", "ogg",
                        2, 44100, false, false}),
    [](const testing::TestParamInfo<conversion_case>& info) { return std::string(info.param.name); });

// The copied cover is the source's own picture, in its own size.
TEST(Conversion, Mp3CopyKeepsTheSourceCover) {
    test::scratch_dir dir;
    const std::string output = dir.file("copy.mp3");
    const media_settings_ptr settings = media_settings::create();
    settings->set("preset", "mp3")->set("audio-bitrate", "128000")->set("embed-cover", "1");
    report_recorder recorder;
    const auto handle =
        convert_video_to_audio(mp3_cover(), output, recorder.callback(), settings, true, nullptr);
    ASSERT_TRUE(recorder.wait_final());
    handle->wait();
    // Only one report, so the conversion took the copy path.
    ASSERT_EQ(recorder.reports().size(), 1u);
    EXPECT_EQ(test::audio_packets_md5(output), test::audio_packets_md5(mp3_cover()));
    const nlohmann::json source = stream_of(test::probe(mp3_cover()), "video");
    const nlohmann::json copied = stream_of(test::probe(output), "video");
    ASSERT_FALSE(copied.is_null());
    // The defaults differ on each side (0 against -1, "" against "-"), so a field missing from
    // both probes fails instead of matching.
    EXPECT_EQ(copied.value("width", 0), source.value("width", -1));
    EXPECT_EQ(copied.value("codec_name", ""), source.value("codec_name", "-"));
    EXPECT_EQ(copied.at("disposition").value("attached_pic", 0), 1);
}

// Constant 320k frames, and the whole sound: at least the source's length, at most one frame
// and the encoder's padding more.
TEST(Conversion, Mp3At320kIsConstantRateAndComplete) {
    test::scratch_dir dir;
    const std::string output = dir.file("out.mp3");
    const media_settings_ptr settings = media_settings::create();
    // The rate is set as an int here, not a string; the 320000 checks below hold only if the
    // converter reads that form too.
    settings->set("preset", "mp3")->set<int>("audio-bitrate", 320000);
    report_recorder recorder;
    const auto handle =
        convert_video_to_audio(mp4_96k(), output, recorder.callback(), settings, true, nullptr);
    ASSERT_TRUE(recorder.wait_final());
    handle->wait();
    ASSERT_EQ(recorder.reports().back().state, remux::done);

    // This probe must also list packets and frames, which the loop below reads.
    const nlohmann::json probed = test::probe(output, true);
    const nlohmann::json audio = stream_of(probed, "audio");
    const int rate = std::stoi(audio.value("sample_rate", "0"));
    EXPECT_EQ(std::stoi(audio.value("bit_rate", "0")), 320000);
    // An MPEG-1 Layer III frame holds 144 × bit rate / sample rate bytes: at 44100 Hz that is 144
    // × 320000 / 44100 ≈ 1044.9, so each packet is 1044 or 1045 bytes.
    const double frame_bytes = 144.0 * 320000 / rate;
    for (const auto& entry : probed.at("packets_and_frames")) {
        if (entry.value("type", "") != "packet")
            continue;
        const int size = std::stoi(entry.value("size", "0"));
        ASSERT_TRUE(size == std::floor(frame_bytes) || size == std::ceil(frame_bytes)) << size;
    }

    const nlohmann::json source_audio = stream_of(test::probe(mp4_96k()), "audio");
    const double source_seconds = std::stod(source_audio.value("duration", "0"));
    const double seconds = std::stod(probed.at("format").value("duration", "0"));
    // Counted in samples and turned into seconds by dividing by the rate.
    constexpr double frame = 1152.0, lame_padding = 1152.0 + 529.0;
    // At most one sample shorter than the source, and at most one frame plus the padding longer:
    // at 44100 Hz, (1152 + 1681) / 44100 ≈ 0.064 s.
    EXPECT_GE(seconds, source_seconds - 1.0 / rate);
    EXPECT_LE(seconds, source_seconds + (frame + lame_padding) / rate);
}

}  // namespace
}  // namespace media
}  // namespace vantel
