// Undoes the content codings of a response body (Content-Encoding) in front of a download's
// sink. Internal to the HTTP client; the downloader is its user.
#pragma once

#include <cstdint>
#include <string_view>

#include <boost/shared_ptr.hpp>

#include "http/output_stream.h"

namespace vantel {
namespace http {
namespace detail {

struct DecodingLimits {
    // Decoded bytes at most, summed over the whole body (the same limit as for raw bodies).
    std::uint64_t maxOutput = 64ull << 20;
    // Decoded bytes per compressed byte at most, once past `ratioFreeBytes`; real text stays
    // far below, a decompression bomb far above.
    std::uint64_t maxRatio = 200;
    std::uint64_t ratioFreeBytes = 1u << 20;
};

// A sink that decodes `contentEncoding` (an RFC 7230 list of gzip, x-gzip, deflate, identity,
// any letter case, undone from the last to the first) into `target`, which it keeps alive.
// "deflate" takes zlib-wrapped and raw deflate data alike. Returns an empty pointer for any
// other coding. Its write and finish throw boost::system::system_error:
//   generic illegal_byte_sequence (EILSEQ) for corrupt data, a bad header, a bad or missing
//   trailer; beast's http::error::body_limit once the decoded size passes maxOutput or the
//   ratio guard.
// What reached `target` before a failure stays there. Not thread-safe; use from one thread.
[[nodiscard]] boost::shared_ptr<OutputStream> makePipelineStream(std::string_view contentEncoding,
                                                                 const boost::shared_ptr<OutputStream>& target,
                                                                 const DecodingLimits& limits = DecodingLimits());

}  // namespace detail
}  // namespace http
}  // namespace vantel
