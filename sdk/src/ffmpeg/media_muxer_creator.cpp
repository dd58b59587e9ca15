/*
 * Picks a muxer by checking the first two '/'-separated tokens of the identifier against fixed
 * choices, and throws error_invalid_format for anything else.
 */
#include "ffmpeg/media_muxer_creator.h"

#include <array>

#include <boost/algorithm/string/split.hpp>
#include <boost/make_shared.hpp>

#include "ffmpeg/ff_muxer.h"
#include "pipeline/raw_file.h"

namespace vantel {
namespace media {
namespace {

// The only FFmpeg muxer names accepted; each must match exactly, case included.
constexpr std::array<const char*, 3> allowed_ffmpeg_muxers = {"mp3", "ogg", "ipod"};

bool is_allowed_ffmpeg_muxer(const std::string& name) {
    for (const char* allowed : allowed_ffmpeg_muxers)
        if (name == allowed)
            return true;
    return false;
}

}  // namespace

media_muxer_ptr media_muxer_creator::create(const std::string& format, const std::string& path,
                                            std::vector<void*> codec_contexts) {
    std::vector<std::string> tokens;
    // For example, "ffmpeg/ogg" splits into "ffmpeg" and "ogg", while "ffmpeg" alone gives one
    // token and is rejected before any comparison.
    boost::algorithm::split(tokens, format, [](char c) { return c == '/'; });
    if (tokens.size() < 2)
        BOOST_THROW_EXCEPTION(error_invalid_format());
    if (tokens[0] == "vantel" && tokens[1] == "ppm")
        return boost::make_shared<raw_file>(path);
    if (tokens[0] == "ffmpeg" && is_allowed_ffmpeg_muxer(tokens[1]))
        return boost::make_shared<ff_simple_media_muxer>(tokens[1], path, std::move(codec_contexts));
    BOOST_THROW_EXCEPTION(error_invalid_format());
}

// Same as the three-argument form with no codec contexts.
media_muxer_ptr media_muxer_creator::create(const std::string& format, const std::string& path) {
    return create(format, path, {});
}

}  // namespace media
}  // namespace vantel
