// vantel::media::raw_file: the muxer behind "vantel/ppm". Writes the payloads of the packets it is
// given one after the other into a file, with nothing between them.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

#include "pipeline/media_muxer.h"

namespace vantel {
namespace media {

class raw_file : public media_muxer {
public:
    // Closes a file as std::fclose does: 0, or EOF with errno set.
    using file_closer = std::function<int(FILE*)>;

    // Creates or truncates the file, creating its missing parent folders first; throws
    // media_muxer::error_create_file when it cannot.
    // write_packet ignores the stream index and throws media_muxer::error_write_packet for a
    // failed or short write, errors::unexpected after close. close reports a failed final
    // flush or close (where a network file system or a quota may first refuse the data) as
    // media_muxer::error_write_packet. set_options / set_metadata are not implemented.
    explicit raw_file(const std::string& path);
    explicit raw_file(const char* path);
    // As above, with the file closed by `close_file` (not empty) instead of std::fclose.
    raw_file(const std::string& path, file_closer close_file);
};

}  // namespace media
}  // namespace vantel
