// FFmpeg stream and container descriptions.
#pragma once

#include <string>

extern "C" {
#include <libavformat/avformat.h>
}

#include "ffmpeg/av_ptr.h"
#include "pipeline/file_info_general.h"
#include "pipeline/stream_info.h"

namespace vantel {
namespace media {

// A snapshot of `stream` of `context`. Throws errors::invalid_pointer for a null stream.
class ff_stream_info : public stream_info {
public:
    ff_stream_info(const AVFormatContext* context, const AVStream* stream);
};

// Reads the live context on every call and keeps it open as long as the description lives.
// Throws errors::invalid_pointer for an empty context.
class ff_file_info_general : public file_info_general {
public:
    // `file_name` is what file_name() reports: the caller's path, not FFmpeg's URL.
    ff_file_info_general(AVFormatContextPtr context, std::string file_name);
};

// The container duration (AV_TIME_BASE units) in `time_base` units, rounded half up; INT64_MIN
// when the duration is unknown or does not fit.
[[nodiscard]] std::int64_t duration_from_container(std::int64_t container_duration,
                                                   AVRational time_base);

}  // namespace media
}  // namespace vantel
