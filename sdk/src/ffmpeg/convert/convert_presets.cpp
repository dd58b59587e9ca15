/*
 * Holds the converter's three output presets in one table and answers lookups against it by id, by
 * the "preset" setting's text and by file extension. The copy decision chains these lookups.
 * should_stream_copy maps the "preset" setting to a row through preset_from_name.
 * codec_and_container_match then requires the source's codec id to equal the row's, and requires
 * one of the row's copy_sources to appear in the demuxer's comma list through
 * format_list_contains. Last, the requested rate is compared with the source's.
 */
#include "ffmpeg/convert/convert_presets.h"

#include <algorithm>
#include <cstdlib>
#include <locale>
#include <vector>

#include <boost/algorithm/string/predicate.hpp>
#include <boost/algorithm/string/split.hpp>

#include "util/text_utils.h"

extern "C" {
#include <libavcodec/codec_desc.h>
#include <libavcodec/codec_id.h>

#include "media/setting_keys.h"
}

namespace vantel {
namespace media {

namespace {

// Row order matters: preset_defaults falls back to the first row, so reordering would change what
// an unknown id gets.
const preset_row presets[] = {
    {preset_mp3, "mp3", ".mp3", "libmp3lame", "mp3", AV_CODEC_ID_MP3, "mp3", true},
    {preset_ogg, "ogg", ".ogg", "libvorbis", "ogg", AV_CODEC_ID_VORBIS, "ogg,matroska,webm", false},
    {preset_m4a, "m4a", ".m4a", "aac", "ipod", AV_CODEC_ID_AAC, "m4a", false},
};

const preset_row* find_preset(preset_id id) {
    for (const preset_row& row : presets)
        if (row.id == id)
            return &row;
    return nullptr;
}

}  // namespace

preset_id preset_from_name(const std::string& name) {
    for (const preset_row& row : presets)
        if (name == row.name)
            return row.id;
    return preset_none;
}

const preset_row& preset_defaults(preset_id id) {
    const preset_row* row = find_preset(id);
    return row ? *row : presets[0];
}

preset_id preset_from_extension(const std::string& extension) {
    // Only the argument is lowered; the rows store their extensions in lowercase, so ".M4A" meets
    // m4a's ".m4a".
    const std::string lower = AsciiLower(extension);
    for (const preset_row& row : presets)
        if (lower == row.extension)
            return row.id;
    return preset_none;
}

int same_audio_bitrate(int source_bit_rate, int codec_id) {
    // A positive source rate is capped, so 500000 gives 360000 and 192000 stays. Zero or a
    // negative rate falls through to the codec check, where an id avcodec_descriptor_get does not
    // know yields null and so 128000.
    constexpr int highest = 360000;
    if (source_bit_rate > 0)
        return std::min(source_bit_rate, highest);
    const AVCodecDescriptor* codec = avcodec_descriptor_get(static_cast<AVCodecID>(codec_id));
    return codec && (codec->props & AV_CODEC_PROP_LOSSLESS) ? highest : 128000;
}

bool format_list_contains(const std::string& list, const std::string& name) {
    std::vector<std::string> pieces;
    // Example: "mov,mp4,m4a" with "M4A" splits into three pieces and the third matches. An empty
    // list gives one empty piece, which matches only an empty name.
    boost::algorithm::split(pieces, list, [](char c) { return c == ','; });
    const std::locale locale;
    return std::any_of(pieces.begin(), pieces.end(), [&](const std::string& piece) {
        return boost::algorithm::iequals(piece, name, locale);
    });
}

namespace {

bool codec_and_container_match(const source_audio_info& source, preset_id id) {
    const preset_row* row = find_preset(id);
    if (!row || source.codec_id != row->codec_id)
        return false;
    std::vector<std::string> accepted;
    // For the ogg row the source needs Vorbis and a demuxer list naming ogg, matroska or webm, so
    // a Matroska source reporting "matroska,webm" qualifies.
    boost::algorithm::split(accepted, row->copy_sources, [](char c) { return c == ','; });
    return std::any_of(accepted.begin(), accepted.end(), [&](const std::string& name) {
        return format_list_contains(source.format_names, name);
    });
}

}  // namespace

bool should_stream_copy(const source_audio_info& source, const media_settings& settings,
                        bool allow_copy) {
    if (!allow_copy || !source.has_bit_rate || !settings.has(setting_keys::preset))
        return false;
    if (!codec_and_container_match(source, preset_from_name(settings.get(setting_keys::preset))))
        return false;
    const int wanted = settings.get<int>(setting_keys::audio_bitrate, 0);
    // The tolerance stops below 16000: a source at 128000 is copied for a wanted 112001 but not
    // for 112000. A missing or zero "audio-bitrate" accepts any source rate.
    return wanted <= 0 ||
           std::llabs(static_cast<long long>(source.bit_rate) - wanted) <= 15999;
}

std::int32_t source_bit_rate(std::int32_t stream_rate, std::uint32_t streams_count,
                             std::int64_t container_rate) {
    // A stream rate outside these limits is taken for a missing or broken value.
    const std::int64_t above_lowest = std::int64_t{stream_rate} - 48000;
    // Computed in 64 bits so the subtraction cannot overflow; the window is 48000..1000000
    // inclusive. An implausible rate is still returned when the file has zero or several streams,
    // because the container's rate then does not belong to this stream alone.
    const bool plausible = above_lowest >= 0 && above_lowest <= 952000;
    if (plausible || streams_count != 1)
        return stream_rate;
    return static_cast<std::int32_t>(container_rate & 0xffffffff);
}

std::string copy_output_format(preset_id id) {
    const preset_row* row = find_preset(id);
    return row ? row->container : "";
}

}  // namespace media
}  // namespace vantel
