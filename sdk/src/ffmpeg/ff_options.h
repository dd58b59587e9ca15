// Pass-through of FFmpeg options from an option map: a key "ffmpeg/<group>/<name>[<type>]" sets
// the option <name> on an FFmpeg object (its children included) without the SDK knowing it.
#pragma once

#include <string>

#include "media/media_settings.h"

struct AVDictionary;

namespace vantel {
namespace media {

// Whether the whole key is an option key of `group`; on a match `name` and `type` receive the
// option name and the type word, otherwise they are left untouched. Cannot fail.
[[nodiscard]] bool dt_match_ffmpeg_option(const std::string& key, const std::string& group,
                                          std::string& name, std::string& type);

// Applies every option key of `group`, in key order, to `target` (an FFmpeg object whose first
// member is its AVClass pointer). Type words "string"/"str", "int"/"integer", "float"/"double";
// any other word is only logged. FFmpeg's refusal of an option is not reported.
// Throws boost::bad_lexical_cast for a number that does not convert: earlier keys stay applied.
void dt_set_ffmpeg_options(void* target, const std::string& group,
                           const media_settings_ptr& settings);

// Copies every option key of `group` into `dict` as text, whatever its type word.
void dt_set_ffmpeg_dict_options(AVDictionary** dict, const std::string& group,
                                const media_settings_ptr& settings);

}  // namespace media
}  // namespace vantel
