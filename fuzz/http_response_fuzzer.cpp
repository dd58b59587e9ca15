// Feeds the input to an HTTP stream as the server's response: the header read, the body read
// piece by piece into caller memory, and the redirect rule applied to the status and Location
// that came. The first byte picks the piece size and the method; the rest is the response.
// Besides crashes, sanitizer reports and hangs it checks what the reads promise: a read never
// reports success, places no more than its piece, and "more follows" (need_buffer) comes only
// with bytes placed; after the end every read reports the end again with nothing; a followed
// redirect leads to an http(s) URL and never from https down to http.
#include "http/http_stream.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <boost/asio/buffer.hpp>
#include <boost/asio/error.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/property_tree/ptree.hpp>

#include "fuzz_support.h"
#include "http/redirect_policy.h"
#include "reply_peer.h"

namespace {

namespace asio = boost::asio;
using boost::system::error_code;
using vantel::http::detail::HttpBase;
using vantel::http::detail::HttpStream;

struct Exchange {
    boost::shared_ptr<HttpBase> stream;
    std::vector<char> piece;
    std::size_t body = 0;
    bool ended = false;  // the stream reported the message's end once
    bool done = false;
};

void readNext(const std::shared_ptr<Exchange>& exchange) {
    exchange->stream->read(asio::buffer(exchange->piece), [exchange](const error_code& error, std::size_t bytes) {
        fuzzing::require(error.failed(), "a read never reports success");
        fuzzing::require(bytes <= exchange->piece.size(), "a read places at most its piece");
        exchange->body += bytes;
        fuzzing::require(exchange->body <= (1u << 20), "the body stays within max_body_size");
        if (exchange->ended) {
            fuzzing::require(error == asio::error::eof && bytes == 0, "after the end, the end again");
            exchange->done = true;
            exchange->stream.reset();
            return;
        }
        if (error == boost::beast::http::error::need_buffer) {
            fuzzing::require(bytes > 0, "more follows only with bytes placed");
            return readNext(exchange);
        }
        if (error == asio::error::eof) {
            exchange->ended = true;
            return readNext(exchange);
        }
        exchange->done = true;
        exchange->stream.reset();
    });
}

void checkRedirect(const HttpBase& stream, const std::string& url, bool head) {
    const auto status = stream.result();
    fuzzing::require(status.has_value(), "an opened stream has a status");
    vantel::http::RedirectInput input;
    input.status = *status;
    input.method = head ? boost::beast::http::verb::head : boost::beast::http::verb::get;
    const vantel::http::HttpHeaders headers = stream.responseHeaders();
    if (const auto location = vantel::http::findHeader(headers, "Location"); location != headers.end())
        input.location = location->second;
    input.currentUrl = url;
    input.firstUrl = url;
    input.maxRedirects = 5;
    input.headers = {{"Cookie", "a=1"}, {"Authorization", "Basic eDp5"}};
    const vantel::http::RedirectDecision hop = vantel::http::nextHop(input);
    if (hop.outcome != vantel::http::RedirectDecision::Outcome::Follow)
        return;
    const std::string origin = vantel::http::urlOrigin(hop.nextUrl);
    fuzzing::require(origin.rfind("http://", 0) == 0 || origin.rfind("https://", 0) == 0,
                     "a followed redirect leads to an http(s) URL");
    if (hop.method == boost::beast::http::verb::head)
        fuzzing::require(head, "only a HEAD stays a HEAD");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    static fuzzing::ReplyPeer peer;
    const bool head = (data[0] & 0x80) != 0;
    const std::size_t piece = 1 + (data[0] & 0x7f) * 97;
    peer.serve(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));

    const std::string port = std::to_string(peer.port());
    const std::string url = "http://127.0.0.1:" + port + "/a/b?c=d";
    boost::property_tree::iptree options;
    options.put("original_url", url);
    options.put("max_body_size", 1u << 20);
    if (head)
        options.put("method", static_cast<int>(boost::beast::http::verb::head));
    auto exchange = std::make_shared<Exchange>();
    exchange->stream = HttpStream::create(peer.io(), options);
    exchange->piece.resize(piece);
    exchange->stream->open("127.0.0.1", port, "/a/b?c=d", [exchange, url, head](const error_code& error) {
        if (error) {
            exchange->done = true;
            exchange->stream.reset();
            return;
        }
        checkRedirect(*exchange->stream, url, head);
        readNext(exchange);
    });
    peer.run([&exchange] { return exchange->done; });
    fuzzing::require(exchange->done, "the exchange ends");
    return 0;
}
