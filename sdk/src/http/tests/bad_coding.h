// Response bodies whose content coding cannot be undone, shared by the downloader's and the
// request pool's tests: both must end such a download with the debug record and EFAULT.
#pragma once

#include <zlib.h>

#include <chrono>
#include <cstdint>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include <boost/beast/http/error.hpp>
#include <boost/system/error_code.hpp>
#include <gtest/gtest.h>

#include "capture_output.h"
#include "fake_peer.h"

namespace vantel {
namespace http {
namespace testing {

struct BadCodingCase {
    const char* name;
    std::string path;                 // on nginx; empty for the fake peer's over-cap deflate body
    std::uint64_t cap;                // body cap, which bounds the decoded size too; 0: the default
    boost::system::error_code stage;  // what the decoding stage raised, named in the record
};

inline void PrintTo(const BadCodingCase& c, std::ostream* out) { *out << c.name; }

constexpr std::uint64_t kDeflateCap = 1u << 20;

inline std::vector<BadCodingCase> badCodingCases() {
    const auto overCap = boost::beast::http::error::body_limit;
    return {
        {"corrupt_gzip", "/coded/corrupt.gz", 0,
         boost::system::errc::make_error_code(boost::system::errc::illegal_byte_sequence)},
        {"gzip_bomb", "/coded/bomb.gz", 8u << 20, overCap},
        {"deflate_over_the_cap", "", kDeflateCap, overCap},
    };
}

// The debug log (captured in `out`) holds one error record, the downloader's, naming what the
// decoding stage raised.
inline void expectOneHandleReadRecord(const std::string& out, const BadCodingCase& c) {
    EXPECT_EQ(countOf(out, "[vantel][error]"), 1u) << out;
    EXPECT_EQ(countOf(out, "]HttpDownloaderImpl::handleRead: Dynamic exception type: boost::system::system_error\n"),
              1u)
        << out;
    EXPECT_NE(out.find(c.stage.message()), std::string::npos) << out;
}

// Text that compresses well, zlib-wrapped under "deflate": the coded body stays well under
// kDeflateCap, so the transport takes it, while it decodes to twice that.
inline std::vector<PeerStep> overCapDeflateScript() {
    std::string text;
    for (int i = 0; text.size() < 2 * kDeflateCap; ++i)
        text += "line " + std::to_string(i) + " of a text that compresses well\n";
    uLongf size = compressBound(text.size());
    std::string body(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(&body[0]), &size, reinterpret_cast<const Bytef*>(text.data()), text.size(),
                  9) != Z_OK)
        throw std::runtime_error("compress2 failed");
    body.resize(size);
    if (body.size() >= kDeflateCap)
        throw std::runtime_error("the coded body reaches the cap");
    return {readRequest(),
            send("HTTP/1.1 200 OK\r\nContent-Encoding: deflate\r\nContent-Length: " + std::to_string(body.size()) +
                 "\r\n\r\n" + body),
            stall(std::chrono::seconds(5))};
}

}  // namespace testing
}  // namespace http
}  // namespace vantel
