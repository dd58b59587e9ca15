/*
 * Checks when a conversion may copy the source's audio packets instead of re-encoding them, and
 * the helpers around that choice. Each CopyDecision row builds a source_audio_info, with its rate
 * from source_bit_rate, and a settings object that holds only the keys the row gives. It then
 * compares should_stream_copy with the expected answer. Single tests cover a rate that is not a
 * number, extension-to-preset mapping and the rate chosen for "same quality".
 */
#include "ffmpeg/convert/convert_presets.h"

#include <gtest/gtest.h>

#include <boost/lexical_cast.hpp>

#include "ffmpeg/convert/convert_video_to_audio.h"

extern "C" {
#include <libavcodec/codec_id.h>
}

namespace vantel {
namespace media {
namespace {

// The format list one demuxer reports for the MP4 family; the AAC rows need the source to carry
// it.
constexpr const char* mp4_names = "mov,mp4,m4a,3gp,3g2,mj2";

// One table row: the three rate fields feed source_bit_rate, the rest go straight into the source
// or the settings, and copied is the expected answer.
struct copy_case {
    const char* name;
    std::int32_t stream_rate;
    std::uint32_t streams;
    std::int64_t container_rate;
    const char* format_names;
    int codec_id;
    const char* preset;        // null: no "preset" key
    const char* audio_bitrate;  // null: no "audio-bitrate" key
    // Passed as should_stream_copy's last argument; false forbids the copy even when everything
    // else matches.
    bool allow_copy;
    bool copied;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const copy_case& c, std::ostream* out) { *out << c.name; }

class CopyDecision : public testing::TestWithParam<copy_case> {};

// The rows pin the rule: copy only when preset, codec and container agree and the requested rate
// is absent, "0" or less than 16000 from the source's. So diff_15999 (144000 against 128001)
// copies, but diff_16000 and diff_16000_below do not. A leading blank in the format name breaks
// the match; capitals in the Vorbis container names do not.
TEST_P(CopyDecision, FollowsCodecContainerAndRate) {
    const copy_case& c = GetParam();
    source_audio_info source;
    source.streams_count = c.streams;
    source.format_names = c.format_names;
    source.codec_id = c.codec_id;
    // With one stream, a rate below 48000 or above 1000000 gives way to the container's: 47999 and
    // 1000001 both become 128000, while 48000 and 1000000 stay. A container rate of (1 << 32) +
    // 128000 still matches a 128000 request, as its low 32 bits do.
    source.bit_rate = source_bit_rate(c.stream_rate, c.streams, c.container_rate);
    // Zero counts as no rate, which is why two_streams_zero_stays is not copied although 128000 is
    // requested.
    source.has_bit_rate = source.bit_rate > 0;
    // Fresh settings for each row, so a key set by one row never reaches another.
    const media_settings_ptr settings = media_settings::create();
    if (c.preset)
        settings->set("preset", c.preset);
    if (c.audio_bitrate)
        settings->set("audio-bitrate", c.audio_bitrate);
    EXPECT_EQ(should_stream_copy(source, *settings, c.allow_copy), c.copied);
}

// Two streams keep the stream's own rate; one stream swaps an implausible rate for the
// container's.
INSTANTIATE_TEST_SUITE_P(
    Cases, CopyDecision,
    testing::Values(
        copy_case{"m4a_close_rate", 127800, 2, 0, mp4_names, AV_CODEC_ID_AAC, "m4a", "128000", true, true},
        copy_case{"m4a_far_rate", 127800, 2, 0, mp4_names, AV_CODEC_ID_AAC, "m4a", "256000", true, false},
        copy_case{"m4a_any_rate", 127800, 2, 0, mp4_names, AV_CODEC_ID_AAC, "m4a", nullptr, true, true},
        copy_case{"rate_zero_means_any", 127800, 2, 0, mp4_names, AV_CODEC_ID_AAC, "m4a", "0", true, true},
        copy_case{"diff_15999", 144000, 2, 0, mp4_names, AV_CODEC_ID_AAC, "m4a", "128001", true, true},
        copy_case{"diff_16000", 144000, 2, 0, mp4_names, AV_CODEC_ID_AAC, "m4a", "128000", true, false},
        copy_case{"diff_16000_below", 112000, 2, 0, mp4_names, AV_CODEC_ID_AAC, "m4a", "128000", true, false},
        copy_case{"copy_forbidden", 128000, 2, 0, mp4_names, AV_CODEC_ID_AAC, "m4a", "128000", false, false},
        copy_case{"no_preset", 128000, 2, 0, mp4_names, AV_CODEC_ID_AAC, nullptr, "128000", true, false},
        copy_case{"preset_in_capitals", 128000, 2, 0, mp4_names, AV_CODEC_ID_AAC, "M4A", "128000", true, false},
        copy_case{"wrong_codec", 128000, 2, 0, mp4_names, AV_CODEC_ID_MP3, "m4a", "128000", true, false},
        copy_case{"mp3_in_mp3", 128000, 1, 0, "mp3", AV_CODEC_ID_MP3, "mp3", "128000", true, true},
        copy_case{"mp3_blank_name", 128000, 1, 0, " mp3", AV_CODEC_ID_MP3, "mp3", "128000", true, false},
        copy_case{"mp3_preset_aac_source", 128000, 1, 0, mp4_names, AV_CODEC_ID_AAC, "mp3", nullptr, true, false},
        copy_case{"vorbis_in_webm", 112000, 1, 0, "matroska,webm", AV_CODEC_ID_VORBIS, "ogg", nullptr, true, true},
        copy_case{"vorbis_names_in_capitals", 112000, 1, 0, "MATROSKA,WEBM", AV_CODEC_ID_VORBIS, "ogg", nullptr, true, true},
        copy_case{"vorbis_in_ogg", 112000, 1, 0, "ogg", AV_CODEC_ID_VORBIS, "ogg", nullptr, true, true},
        copy_case{"vorbis_in_mp4", 112000, 1, 0, mp4_names, AV_CODEC_ID_VORBIS, "ogg", nullptr, true, false},
        copy_case{"one_stream_zero_takes_container", 0, 1, 128500, mp4_names, AV_CODEC_ID_AAC, "m4a", "128000", true, true},
        copy_case{"two_streams_zero_stays", 0, 2, 128500, mp4_names, AV_CODEC_ID_AAC, "m4a", "128000", true, false},
        copy_case{"rate_1000001_replaced", 1000001, 1, 128000, mp4_names, AV_CODEC_ID_AAC, "m4a", "128000", true, true},
        copy_case{"rate_1000000_stays", 1000000, 1, 128000, mp4_names, AV_CODEC_ID_AAC, "m4a", "128000", true, false},
        copy_case{"rate_48000_stays", 48000, 1, 128000, mp4_names, AV_CODEC_ID_AAC, "m4a", "48000", true, true},
        copy_case{"rate_47999_replaced", 47999, 1, 128000, mp4_names, AV_CODEC_ID_AAC, "m4a", "128000", true, true},
        copy_case{"container_rate_low_bits", 0, 1, (std::int64_t{1} << 32) + 128000, mp4_names, AV_CODEC_ID_AAC, "m4a", "128000", true, true}),
    [](const testing::TestParamInfo<copy_case>& info) { return std::string(info.param.name); });

// "128k" is not a plain number, and parsing it throws instead of falling back to "any rate" or "no
// copy".
TEST(CopyDecision, RateThatIsNoNumberThrows) {
    source_audio_info source;
    source.has_bit_rate = true;
    source.bit_rate = 128000;
    source.format_names = mp4_names;
    source.codec_id = AV_CODEC_ID_AAC;
    const media_settings_ptr settings = media_settings::create();
    settings->set("preset", "m4a")->set("audio-bitrate", "128k");
    EXPECT_THROW((void)should_stream_copy(source, *settings, true), boost::bad_lexical_cast);
}

// Only the exact extension with its dot maps to a preset, in any case; a missing dot, a trailing
// blank, an empty name or ".mp4" gives preset_none.
TEST(PresetFromExtension, NamesTheRowWhoseOutputEndsSo) {
    const struct {
        const char* extension;
        preset_id expected;
    } rows[] = {
        {".mp3", preset_mp3},   {".ogg", preset_ogg}, {".m4a", preset_m4a},
        {".M4A", preset_m4a},   {"m4a", preset_none}, {".mp4", preset_none},
        {".m4a ", preset_none}, {"", preset_none},    {".", preset_none},
    };
    for (const auto& row : rows)
        EXPECT_EQ(preset_from_extension(row.extension), row.expected)
            << '"' << row.extension << '"';
    // Each preset's default extension maps back to that preset, so the two tables cannot drift
    // apart.
    for (preset_id id : {preset_mp3, preset_ogg, preset_m4a})
        EXPECT_EQ(preset_from_extension(preset_defaults(id).extension), id);
}

// A known rate is capped at 360000 (AC3 448000 becomes 360000). With no rate, FLAC, ALAC and
// 24-bit PCM get 360000, and the other codecs here, AV_CODEC_ID_NONE included, get 128000.
TEST(SameAudioBitrate, ClampsTheSourceRate) {
    EXPECT_EQ(same_audio_bitrate(448000, AV_CODEC_ID_AC3), 360000);
    EXPECT_EQ(same_audio_bitrate(128000, AV_CODEC_ID_AAC), 128000);
    EXPECT_EQ(same_audio_bitrate(0, AV_CODEC_ID_FLAC), 360000);
    EXPECT_EQ(same_audio_bitrate(0, AV_CODEC_ID_ALAC), 360000);
    EXPECT_EQ(same_audio_bitrate(0, AV_CODEC_ID_PCM_S24LE), 360000);
    EXPECT_EQ(same_audio_bitrate(0, AV_CODEC_ID_AAC), 128000);
    EXPECT_EQ(same_audio_bitrate(0, AV_CODEC_ID_NELLYMOSER), 128000);
    EXPECT_EQ(same_audio_bitrate(0, AV_CODEC_ID_NONE), 128000);
}

}  // namespace
}  // namespace media
}  // namespace vantel
