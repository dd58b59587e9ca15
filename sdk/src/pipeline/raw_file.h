// vantel::media::raw_file: the muxer behind "vantel/ppm". Writes the payloads of the packets it is
// given one after the other into a file, with nothing between them.
#pragma once

#include <string>

#include "pipeline/media_muxer.h"

namespace vantel {
namespace media {

class raw_file : public media_muxer {
public:
    // Creates or truncates the file, creating its missing parent folders first; throws media_muxer::error_create_file when it cannot.
    // write_packet ignores the stream index and throws media_muxer::error_write_packet for a
    // failed or short write, errors::unexpected after close. close reports a failed final
    // flush as media_muxer::error_write_packet. set_options / set_metadata are not implemented.
    explicit raw_file(const std::string& path);
    explicit raw_file(const char* path);
};

}  // namespace media
}  // namespace vantel
