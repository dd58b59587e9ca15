// The demuxer's FFmpeg steps, shared with the stream copy. Every failure throws an SDK error
// carrying the FFmpeg function's name and error number.
#pragma once

#include <cstdint>

extern "C" {
#include <libavformat/avformat.h>
}

#include "ffmpeg/av_ptr.h"
#include "pipeline/input_stream.h"
#include "media/media_types.h"

namespace vantel {
namespace media {
namespace details {

// FFmpeg's process-wide set-up (its log level); runs once, any thread may call it.
void dt_av_register_all();

// Opens `path` through FFmpeg's file protocol only. `format` may be null (FFmpeg probes);
// `options` may be null. Throws errors::failure ("could't open file").
[[nodiscard]] AVFormatContextPtr dt_av_open_input_file(const char* path,
                                                       const AVInputFormat* format,
                                                       AVDictionary** options);
// Opens over `stream` under the name "inputstream". The returned context keeps the stream
// until it is closed. Throws errors::failure ("could't open stream") or errors::bad_alloc.
[[nodiscard]] AVFormatContextPtr dt_av_open_input_file(const InputStreamPtr& stream,
                                                       const AVInputFormat* format,
                                                       AVDictionary** options);

// Throws errors::failure ("could't receive stream info").
void dt_av_find_stream_info(AVFormatContext* context);

// An empty packet. Throws errors::bad_alloc.
[[nodiscard]] AVPacketPtr dt_av_create_packet();

// The next packet, or an empty handle with `eof` set at the end of the input. Throws
// errors::invalid_operation for a null context and media_splitter::error on a read failure.
[[nodiscard]] AVPacketPtr dt_av_read_frame(AVFormatContext* context, bool& eof);

// av_seek_frame. Throws errors::invalid_operation for a null context and media_splitter::error
// when FFmpeg cannot seek.
void dt_av_seek_frame(AVFormatContext* context, std::int32_t stream_index, dt_ts_t timestamp,
                      std::int32_t flags);

}  // namespace details
}  // namespace media
}  // namespace vantel
