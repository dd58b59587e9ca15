// vantel::media::media_splitter: the demuxer. Opens a file or an InputStream, describes the
// container and its streams, and hands out compressed packets one by one, with seeking.
// A splitter has no lock: one thread at a time. Packets handed out stay valid after later
// reads and after the splitter is gone.
#pragma once

#include <cstdint>
#include <string>

#include <boost/shared_ptr.hpp>

#include "core/errors.h"
#include "pipeline/file_info_general.h"
#include "pipeline/input_stream.h"
#include "core/interface_base.h"
#include "media/media_packet.h"
#include "media/media_types.h"
#include "pipeline/stream_info.h"

namespace vantel {
namespace media {

class media_splitter;
using media_splitter_ptr = boost::shared_ptr<media_splitter>;

class media_splitter : interface_base {
public:
    class Impl;

    // A failed read or seek; carries the FFmpeg function's name and error number.
    struct error : virtual errors::media::error {};

    // Opens the file at `path` (UTF-8) as a plain file: names like "concat:..." or "http:..."
    // are file names, never URLs. Throws errors::failure when the file cannot be opened or its
    // streams cannot be probed.
    [[nodiscard]] static media_splitter_ptr create(const char* path);
    // Reads `stream` in the format FFmpeg knows as `format_name`; an empty or unknown name lets
    // FFmpeg probe. The splitter keeps the stream until it is gone. Throws as above.
    [[nodiscard]] static media_splitter_ptr create(const InputStreamPtr& stream,
                                                   const std::string& format_name);

    explicit media_splitter(Impl* impl);  // takes ownership
    virtual ~media_splitter();

    // The next packet; empty at the end of the input. Throws media_splitter::error on a read
    // failure.
    [[nodiscard]] media_packet_ptr read_packet();
    // Seeks to a key frame at or next to `timestamp` (microseconds, the container time base);
    // eof() keeps its value until the next read. Throws media_splitter::error when FFmpeg
    // cannot seek.
    void seek(dt_ts_t timestamp);
    // The container description; valid for as long as the handle is held.
    [[nodiscard]] file_info_general_ptr file_info();
    // A new description of stream `index`. Throws errors::invalid_argument when `index` is not
    // below the stream count.
    [[nodiscard]] stream_info_ptr get_stream_info(std::uint32_t index);
    // The last read_packet met the end of the input.
    [[nodiscard]] bool eof();

private:
    Impl* impl_;  // owned
};

// Index of the `nth` stream of `type` (counting from 0; -1 asks for the first one), or -1 when
// there is none. Never throws for a splitter whose streams can be described.
[[nodiscard]] int find_stream(media_splitter& splitter, dt_media_type_t type, int nth = -1);

class media_splitter::Impl : public impl_base {
public:
    [[nodiscard]] virtual media_packet_ptr read_packet() = 0;
    virtual void seek(dt_ts_t timestamp) = 0;
    [[nodiscard]] virtual file_info_general_ptr file_info() = 0;
    [[nodiscard]] virtual stream_info_ptr get_stream_info(std::uint32_t index) = 0;
    [[nodiscard]] virtual bool eof() = 0;
};

}  // namespace media
}  // namespace vantel
