/*
 * Maps option-map keys of the form ffmpeg/<group>/<name>[<type>] onto FFmpeg objects.
 * dt_match_ffmpeg_option parses a single key with a pattern built for the group.
 * dt_set_ffmpeg_options uses it to set each matched option through AVOptions according to its type
 * word. dt_set_ffmpeg_dict_options instead copies every match into an AVDictionary as text.
 */
#include "ffmpeg/ff_options.h"

#include <cstdint>

#include <boost/lexical_cast.hpp>
#include <boost/regex.hpp>

#include "log/debug_log.h"

extern "C" {
#include <libavutil/dict.h>
#include <libavutil/opt.h>
}

namespace vantel {
namespace media {

// The whole key must match. For example, "ffmpeg/muxer/movflags[string]" in group "muxer" gives
// name "movflags" and type "string", while "ffmpeg/muxer/movflags" without brackets does not
// match. The brackets may also be empty.
bool dt_match_ffmpeg_option(const std::string& key, const std::string& group, std::string& name,
                            std::string& type) {
    // The group words in use are plain lower-case words, so they go into the pattern as they are.
    const boost::regex pattern("ffmpeg\\/" + group +
                               "\\/([a-zA-Z0-9_:-]+)\\[([_a-zA-Z0-9_:-]*)\\]");
    boost::smatch match;
    if (!boost::regex_match(key, match, pattern))
        return false;
    name = match[1];
    type = match[2];
    return true;
}

void dt_set_ffmpeg_options(void* target, const std::string& group,
                           const media_settings_ptr& settings) {
    // Keys are visited in the settings' iteration order, and keys of other groups are skipped.
    for (const auto& [key, value] : *settings) {
        std::string name;
        std::string type;
        if (!dt_match_ffmpeg_option(key, group, name, type))
            continue;
        // Every group is logged under this same prefix.
        debug_info << "[ffmpeg video encoder] : set param \"" << name << "\" : \"" << value << "\"\n";
        // FFmpeg's answer is deliberately ignored: an option the object lacks is not our error.
        if (type == "string" || type == "str")
            av_opt_set(target, name.c_str(), value.c_str(), AV_OPT_SEARCH_CHILDREN);
        else if (type == "int" || type == "integer")
            av_opt_set_int(target, name.c_str(), boost::lexical_cast<std::int64_t>(value),
                           AV_OPT_SEARCH_CHILDREN);
        else if (type == "float" || type == "double")
            av_opt_set_double(target, name.c_str(), boost::lexical_cast<double>(value),
                              AV_OPT_SEARCH_CHILDREN);
    }
}

// The type word is matched but not used here: every value goes in as text.
void dt_set_ffmpeg_dict_options(AVDictionary** dict, const std::string& group,
                                const media_settings_ptr& settings) {
    for (const auto& [key, value] : *settings) {
        std::string name;
        std::string type;
        if (dt_match_ffmpeg_option(key, group, name, type))
            av_dict_set(dict, name.c_str(), value.c_str(), 0);
    }
}

}  // namespace media
}  // namespace vantel
