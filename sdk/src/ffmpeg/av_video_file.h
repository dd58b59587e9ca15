// vantel::media::av_video_file: the playback source over a media file. Pictures come out
// 640 pixels wide in RGB24 (the height keeps the stream's proportions), sound as 44100 Hz
// signed 16-bit interleaved stereo. Threads: as av_source.
#pragma once

#include <boost/shared_ptr.hpp>

#include "pipeline/av_source.h"

namespace vantel {
namespace media {

class av_video_file;
using av_video_file_ptr = boost::shared_ptr<av_video_file>;

class av_video_file : public av_source {
public:
    // Opens the file at `path` (UTF-8). Throws what the demuxer throws for a file it cannot open
    // (errors::failure), decoder::create_error when a stream's codec cannot be opened and
    // picture_convert::error when its pictures cannot be converted: one unusable stream fails
    // the whole source.
    [[nodiscard]] static av_video_file_ptr create(const char* path);

private:
    explicit av_video_file(Impl* impl) : av_source(impl) {}
};

}  // namespace media
}  // namespace vantel
