// Drives stream objects from a test thread: an IO thread of the client's own, open and read
// with bounded waits, and option trees for the local peers.
#pragma once

#include <future>
#include <memory>
#include <string>
#include <vector>

#include <boost/asio/buffer.hpp>
#include <boost/asio/error.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/property_tree/ptree.hpp>
#include <gtest/gtest.h>

#include "http/http_stream.h"
#include "http/io_context_with_thread.h"
#include "peers.h"

namespace vantel {
namespace http {
namespace testing {

using boost::system::error_code;
using Tree = boost::property_tree::iptree;

constexpr auto kWait = std::chrono::seconds(60);

// The options a download writes for a URL on a local peer.
inline Tree urlOptions(const std::string& scheme, const std::string& host, unsigned short port, const std::string& target) {
    Tree tree;
    tree.put("scheme", scheme);
    tree.put("host", host);
    tree.put("service", std::to_string(port));
    tree.put("target", target);
    tree.put("original_url", scheme + "://" + host + ":" + std::to_string(port) + target);
    return tree;
}

inline boost::shared_ptr<detail::HttpBase> makeStream(boost::asio::io_context& io, const Tree& tree) {
    if (tree.get<std::string>("scheme") == "https")
        return detail::HttpSStream::create(io, tree);
    return detail::HttpStream::create(io, tree);
}

// Opens `stream` for the options it was made with; the handler's code, or a failure when it
// never came (or came twice).
inline error_code openStream(const boost::shared_ptr<detail::HttpBase>& stream, const Tree& tree) {
    auto done = std::make_shared<std::promise<error_code>>();
    auto calls = std::make_shared<std::atomic<int>>(0);
    stream->open(tree.get<std::string>("host"), tree.get<std::string>("service"), tree.get<std::string>("target"),
                 [done, calls](const error_code& error) {
                     if (++*calls == 1)
                         done->set_value(error);
                 });
    auto result = done->get_future();
    if (result.wait_for(kWait) != std::future_status::ready) {
        ADD_FAILURE() << "open never completed";
        return boost::asio::error::timed_out;
    }
    const error_code error = result.get();
    EXPECT_EQ(*calls, 1);
    return error;
}

struct Body {
    std::string bytes;
    error_code end;  // the code that ended the loop: eof when complete
    std::size_t reads = 0;
    std::size_t largestPiece = 0;
};

// Reads pieces of `piece` bytes until a read reports anything but need_buffer.
class BodyReader : public std::enable_shared_from_this<BodyReader> {
public:
    BodyReader(boost::shared_ptr<detail::HttpBase> stream, std::size_t piece) : stream_(std::move(stream)), buffer_(piece) {}

    void start() { next(); }
    std::future<Body> result() { return done_.get_future(); }

private:
    void next() {
        stream_->read(boost::asio::buffer(buffer_), [self = shared_from_this()](const error_code& error, std::size_t n) {
            self->body_.bytes.append(self->buffer_.data(), n);
            ++self->body_.reads;
            self->body_.largestPiece = std::max(self->body_.largestPiece, n);
            if (error == boost::beast::http::error::need_buffer)
                return self->next();
            self->body_.end = error;
            self->done_.set_value(std::move(self->body_));
        });
    }

    boost::shared_ptr<detail::HttpBase> stream_;
    std::vector<char> buffer_;
    Body body_;
    std::promise<Body> done_;
};

inline Body readBody(const boost::shared_ptr<detail::HttpBase>& stream, std::size_t piece = 32768) {
    auto reader = std::make_shared<BodyReader>(stream, piece);
    auto result = reader->result();
    reader->start();
    if (result.wait_for(kWait) != std::future_status::ready) {
        ADD_FAILURE() << "body read never completed";
        return {};
    }
    return result.get();
}

// Trusts the test CA through the system store's environment override, as a user would.
class TransportTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ::setenv("SSL_CERT_FILE", peers().caFile.c_str(), 1); }

    boost::asio::io_context& io() { return thread_->ioContext(); }

    boost::shared_ptr<IoContextWithThread> thread_ = IoContextWithThread::create({});
};

}  // namespace testing
}  // namespace http
}  // namespace vantel
