// Writing a container file, step by step, for every path that writes one (the muxer and stream
// copy). Each step answers FFmpeg's result code, negative on failure, and throws nothing; the
// caller turns a failure into its own report.
#pragma once

#include <string>

#include "ffmpeg/av_ptr.h"
#include "media/media_settings.h"

namespace vantel {
namespace media {

// The container tag a "metadata:<tag>" setting names (anything after a further ':' is
// ignored); empty for every other key.
[[nodiscard]] std::string container_tag_of(const std::string& key);

// A new output context for FFmpeg's muxer `muxer_name`. Its deleter closes a file the context
// opened, without a trailer, then frees it. Null when FFmpeg has no such muxer
// (`code` = AVERROR_MUXER_NOT_FOUND) or cannot make the context.
[[nodiscard]] AVFormatContextPtr create_output_context(const std::string& muxer_name, int& code);

// Sets every "metadata:<tag>" setting of `settings` as a tag of the container.
[[nodiscard]] int set_container_tags(AVFormatContext* context, const media_settings& settings);

// Opens `path` for writing as a plain file: "file:" keeps a path that looks like another
// protocol's URL a file name. Nothing to open, and 0, for muxers that write no file.
[[nodiscard]] int open_output_file(AVFormatContext* context, const std::string& path);

// What finishing a file met: the trailer's result (0 when it was not written) and the close's,
// which flushes the last buffered bytes.
struct output_close_result {
    int trailer = 0;
    int close = 0;
    [[nodiscard]] bool ok() const { return trailer >= 0 && close >= 0; }
};

// Writes the trailer when `write_trailer`, then closes the file whatever the trailer gave.
// After a failed trailer FFmpeg has torn down the muxer's state: the context must not be used
// again for writing.
[[nodiscard]] output_close_result finish_output_file(AVFormatContext* context, bool write_trailer);

}  // namespace media
}  // namespace vantel
