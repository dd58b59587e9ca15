// The conversion's look into its input: the file is opened and probed once, and the opened
// demuxer is handed on to whichever path (stream copy or transcoding) then reads it.
// Used by the one thread that runs the conversion.
#pragma once

#include <initializer_list>
#include <string>

#include <sys/stat.h>

#include "core/controller.h"
#include "ffmpeg/av_ptr.h"
#include "ffmpeg/convert/convert_presets.h"
#include "pipeline/media_splitter.h"

namespace vantel {
namespace media {

struct probed_input {
    AVFormatContextPtr context;  // null when the input could not be opened or probed
    media_splitter_ptr splitter;  // reads `context`; nothing has been read yet
    int audio_stream = -1;        // the first audio stream, -1 when there is none
    struct stat file = {};        // the file opened, when `context` is set
    bool canceled = false;        // the cancel flag stopped the opening
};

// Opens `path` as a regular file through open_input_file (reads stop at `control`'s cancel
// flag) and fills `info` from its first audio stream: codec, bit rate (the container's when
// the stream's lies outside 48000..1000000 and the file has one stream) and the container's
// names. Never throws: whatever fails leaves the fields set so far, and an input that cannot be
// opened gives a null context.
[[nodiscard]] probed_input look_into_input(const std::string& path,
                                           const boost::shared_ptr<Controller::Impl>& control,
                                           source_audio_info& info);

// Marks every stream not listed in `kept` AVDISCARD_ALL, so the demuxer skips its bytes.
void discard_streams_except(AVFormatContext* context, std::initializer_list<int> kept);

// True when the length `stream` declares for itself is clearly more than the `delivered_ms`
// that reading it gave: the file was cut short, as an interrupted download leaves it. Only a
// length that is the stream's own counts: MP4's per-track lengths, the container's in a file of
// one stream, a stream length that differs from the container's. Files whose length is only
// estimated (from the bit rate), and streams that have only the container's (Matroska with
// sound shorter than its picture), are never judged cut.
[[nodiscard]] bool input_cut_short(const AVFormatContext* context, int stream,
                                   double delivered_ms);

}  // namespace media
}  // namespace vantel
