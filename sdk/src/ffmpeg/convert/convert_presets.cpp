#include "ffmpeg/convert/convert_presets.h"

#include <algorithm>
#include <cstdlib>
#include <locale>
#include <vector>

#include <boost/algorithm/string/predicate.hpp>
#include <boost/algorithm/string/split.hpp>

extern "C" {
#include <libavcodec/codec_id.h>
}

namespace vantel {
namespace media {

int preset_from_name(const std::string& name) {
    static const std::pair<const char*, int> names[] = {
        {"mp3", preset_mp3}, {"ogg", preset_ogg}, {"m4a", preset_m4a}};
    for (const auto& [text, id] : names)
        if (name == text)
            return id;
    return preset_none;
}

preset_row preset_defaults(int id) {
    switch (id) {
    case preset_ogg:
        return {"libvorbis", "ogg", false};
    case preset_m4a:
        return {"aac", "ipod", false};
    default:
        return {"libmp3lame", "mp3", true};
    }
}

int same_audio_bitrate(int source_bit_rate, int codec_id) {
    constexpr int highest = 360000;
    if (source_bit_rate > 0)
        return std::min(source_bit_rate, highest);
    if (codec_id == AV_CODEC_ID_FLAC || codec_id == 86049)
        return highest;
    return 128000;
}

bool format_list_contains(const std::string& list, const std::string& name) {
    std::vector<std::string> pieces;
    boost::algorithm::split(pieces, list, [](char c) { return c == ','; });
    const std::locale locale;
    return std::any_of(pieces.begin(), pieces.end(), [&](const std::string& piece) {
        return boost::algorithm::iequals(piece, name, locale);
    });
}

namespace {

bool codec_and_container_match(const source_audio_info& source, int id) {
    const std::string& names = source.format_names;
    switch (id) {
    case preset_mp3:
        return source.codec_id == AV_CODEC_ID_MP3 && format_list_contains(names, "mp3");
    case preset_ogg:
        return source.codec_id == AV_CODEC_ID_VORBIS &&
               (format_list_contains(names, "ogg") || format_list_contains(names, "matroska") ||
                format_list_contains(names, "webm"));
    case preset_m4a:
        return source.codec_id == AV_CODEC_ID_AAC && format_list_contains(names, "m4a");
    default:
        return false;  // an unknown preset is refused before it gets here
    }
}

}  // namespace

bool should_stream_copy(const source_audio_info& source, const media_settings& settings,
                        bool allow_copy) {
    if (!allow_copy || !source.has_bit_rate || !settings.has("preset"))
        return false;
    if (!codec_and_container_match(source, preset_from_name(settings.get("preset"))))
        return false;
    const int wanted = settings.get<int>("audio-bitrate", 0);
    return wanted <= 0 ||
           std::llabs(static_cast<long long>(source.bit_rate) - wanted) <= 15999;
}

std::int32_t source_bit_rate(std::int32_t stream_rate, std::uint32_t streams_count,
                             std::int64_t container_rate) {
    // A stream rate outside these limits is taken for a missing or broken value.
    const std::int64_t above_lowest = std::int64_t{stream_rate} - 48000;
    const bool plausible = above_lowest >= 0 && above_lowest <= 952000;
    if (plausible || streams_count != 1)
        return stream_rate;
    return static_cast<std::int32_t>(container_rate & 0xffffffff);
}

std::string copy_output_format(int id) {
    switch (id) {
    case preset_mp3:
        return "mp3";
    case preset_ogg:
        return "ogg";
    case preset_m4a:
        return "ipod";
    default:
        return {};
    }
}

}  // namespace media
}  // namespace vantel
