// The FFmpeg demuxer behind media_splitter::create.
#pragma once

#include <string>

extern "C" {
#include <libavformat/avformat.h>
}

#include "ffmpeg/av_ptr.h"
#include "pipeline/input_stream.h"
#include "pipeline/media_splitter.h"

namespace vantel {
namespace media {

class ff_media_splitter : public media_splitter {
public:
    // Opens and probes; throws as media_splitter::create.
    explicit ff_media_splitter(const char* path);
    ff_media_splitter(const InputStreamPtr& stream, const std::string& format_name);
    // FFmpeg probes the stream's format.
    explicit ff_media_splitter(const InputStreamPtr& stream);
    // Takes an opened context as it is, without probing its streams.
    explicit ff_media_splitter(AVFormatContextPtr context);
};

}  // namespace media
}  // namespace vantel
