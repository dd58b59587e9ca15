#include "http/transport/request_builder.h"

#include <sstream>
#include <stdexcept>
#include <vector>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>
#include <gtest/gtest.h>

#include "peers.h"

namespace vantel {
namespace http {
namespace {

using Options = std::vector<std::pair<std::string, std::string>>;

boost::property_tree::iptree makeTree(const Options& options) {
    boost::property_tree::iptree tree;
    for (const auto& option : options)
        tree.add(option.first, option.second);
    return tree;
}

std::string wire(const detail::Request& request) {
    std::ostringstream out;
    out << request;
    return out.str();
}

struct BuildCase {
    const char* name;
    std::string target;
    Options options;
    bool credentials;
    std::string expected;
};

void PrintTo(const BuildCase& c, std::ostream* out) {
    *out << c.name;
}

class MakeRequest : public ::testing::TestWithParam<BuildCase> {};

TEST_P(MakeRequest, WritesTheExpectedBytes) {
    const auto tree = makeTree(GetParam().options);
    EXPECT_EQ(wire(detail::makeRequest(GetParam().target, tree, GetParam().credentials)), GetParam().expected);
}

const std::string kDefaults = "Accept: */*\r\nAccept-Encoding: gzip, deflate\r\n";

INSTANTIATE_TEST_SUITE_P(
    OptionTrees, MakeRequest,
    ::testing::Values(
        BuildCase{"empty_tree", "", {}, false, "GET / HTTP/1.1\r\n" + kDefaults + "\r\n"},
        BuildCase{"post_with_content",
                  "/p",
                  {{"method", "4"}, {"content", "abc"}},
                  false,
                  "POST /p HTTP/1.1\r\n" + kDefaults + "Content-Length: 3\r\n\r\nabc"},
        BuildCase{"post_without_content", "/p", {{"method", " 4 "}}, false,
                  "POST /p HTTP/1.1\r\n" + kDefaults + "Content-Length: 0\r\n\r\n"},
        BuildCase{"method_patch", "/", {{"method", "29"}}, false, "PATCH / HTTP/1.1\r\n" + kDefaults + "\r\n"},
        BuildCase{"method_as_word_is_get", "/", {{"method", "POST"}}, false, "GET / HTTP/1.1\r\n" + kDefaults + "\r\n"},
        BuildCase{"http10_keep_alive", "/", {{"version", "10"}, {"keep_alive", "true"}}, false,
                  "GET / HTTP/1.0\r\nConnection: keep-alive\r\n" + kDefaults + "\r\n"},
        BuildCase{"http11_close", "/", {{"keep_alive", "0"}}, false,
                  "GET / HTTP/1.1\r\nConnection: close\r\n" + kDefaults + "\r\n"},
        BuildCase{"unreadable_keep_alive", "/", {{"keep_alive", "yes"}}, false,
                  "GET / HTTP/1.1\r\n" + kDefaults + "\r\n"},
        BuildCase{"host_default_port", "/x", {{"scheme", "http"}, {"host", "example.com"}, {"service", "80"}}, false,
                  "GET /x HTTP/1.1\r\nHost: example.com\r\n" + kDefaults + "\r\n"},
        BuildCase{"host_with_port", "/x", {{"scheme", "http"}, {"host", "127.0.0.1"}, {"service", "8080"}}, false,
                  "GET /x HTTP/1.1\r\nHost: 127.0.0.1:8080\r\n" + kDefaults + "\r\n"},
        BuildCase{"https_default_port", "/", {{"scheme", "https"}, {"host", "localhost"}, {"service", "443"}}, false,
                  "GET / HTTP/1.1\r\nHost: localhost\r\n" + kDefaults + "\r\n"},
        BuildCase{"service_name_adds_no_port", "/", {{"scheme", "https"}, {"host", "h"}, {"service", "https"}}, false,
                  "GET / HTTP/1.1\r\nHost: h\r\n" + kDefaults + "\r\n"},
        BuildCase{"ipv6_in_brackets", "/", {{"scheme", "https"}, {"host", "::1"}, {"service", "8443"}}, false,
                  "GET / HTTP/1.1\r\nHost: [::1]:8443\r\n" + kDefaults + "\r\n"},
        BuildCase{"additional_in_tree_order",
                  "/",
                  {{"host", "h"}, {"additional.X-B", "2"}, {"additional.X-A", "1"}, {"proxy.user", "u"}},
                  true,
                  "GET / HTTP/1.1\r\nHost: h\r\nX-B: 2\r\nX-A: 1\r\nProxy-Authorization: Basic dTo=\r\n" + kDefaults +
                      "\r\n"},
        BuildCase{"additional_accept_replaces_default", "/", {{"additional.Accept", "text/html"}}, false,
                  "GET / HTTP/1.1\r\nAccept: text/html\r\nAccept-Encoding: gzip, deflate\r\n\r\n"},
        BuildCase{"additional_accept_encoding_any_case", "/", {{"additional.accept-encoding", "identity"}}, false,
                  "GET / HTTP/1.1\r\naccept-encoding: identity\r\nAccept: */*\r\n\r\n"},
        BuildCase{"one_host_the_urls", "/", {{"host", "h"}, {"additional.HOST", "evil"}}, false,
                  "GET / HTTP/1.1\r\nHost: h\r\n" + kDefaults + "\r\n"},
        BuildCase{"host_field_without_host_option", "/", {{"additional.Host", "v"}}, false,
                  "GET / HTTP/1.1\r\nHost: v\r\n" + kDefaults + "\r\n"},
        BuildCase{"credentials_for_empty_user", "/", {{"proxy.user", ""}}, true,
                  "GET / HTTP/1.1\r\nProxy-Authorization: Basic Og==\r\n" + kDefaults + "\r\n"},
        BuildCase{"no_credentials_when_transparent", "/", {{"proxy.user", "u"}, {"proxy.password", "p"}}, false,
                  "GET / HTTP/1.1\r\n" + kDefaults + "\r\n"},
        // The options are read in one pass: keys still compare as the tree compares them.
        BuildCase{"keys_in_any_case",
                  "/",
                  {{"METHOD", "4"}, {"Content", "abc"}, {"HoSt", "h"}, {"Scheme", "http"}, {"SERVICE", "8080"},
                   {"Keep_Alive", "0"}},
                  false,
                  "POST / HTTP/1.1\r\nConnection: close\r\nHost: h:8080\r\n" + kDefaults +
                      "Content-Length: 3\r\n\r\nabc"},
        BuildCase{"first_of_a_repeated_key", "/", {{"method", "4"}, {"Method", "29"}, {"version", "10"}, {"VERSION", "11"}},
                  false, "POST / HTTP/1.0\r\n" + kDefaults + "Content-Length: 0\r\n\r\n"},
        BuildCase{"proxy_credentials_in_any_case", "/", {{"PROXY.User", "u"}, {"proxy.PASSWORD", "p"}}, true,
                  "GET / HTTP/1.1\r\nProxy-Authorization: Basic dTpw\r\n" + kDefaults + "\r\n"},
        BuildCase{"similar_keys_are_other_keys", "/", {{"methods", "4"}, {"metho", "4"}, {"additional_", "x"}}, false,
                  "GET / HTTP/1.1\r\n" + kDefaults + "\r\n"}),
    [](const ::testing::TestParamInfo<BuildCase>& info) { return std::string(info.param.name); });

struct RefusalCase {
    const char* name;
    std::string target;
    Options options;
};

void PrintTo(const RefusalCase& c, std::ostream* out) {
    *out << c.name;
}

class MakeRequestRefuses : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(MakeRequestRefuses, UnsafeInput) {
    const auto tree = makeTree(GetParam().options);
    EXPECT_THROW((void)detail::makeRequest(GetParam().target, tree, true), std::invalid_argument);
}

INSTANTIATE_TEST_SUITE_P(
    Unsafe, MakeRequestRefuses,
    ::testing::Values(RefusalCase{"name_with_blank", "/", {{"additional.X A", "1"}}},
                      RefusalCase{"name_with_colon", "/", {{"additional.X:A", "1"}}},
                      RefusalCase{"value_with_crlf", "/", {{"additional.X-A", "1\r\nX-Injected: 1"}}},
                      RefusalCase{"value_with_lf", "/", {{"additional.X-A", "1\nX"}}},
                      RefusalCase{"value_with_nul", "/", {{"additional.X-A", std::string("1\0", 2)}}},
                      RefusalCase{"value_with_bell", "/", {{"additional.X-A", "1\a"}}},
                      RefusalCase{"value_with_delete", "/", {{"additional.X-A", "1\x7f"}}},
                      RefusalCase{"host_with_crlf", "/", {{"host", "h\r\nX: 1"}}},
                      RefusalCase{"host_with_control", "/", {{"host", "h\x07st"}}},
                      RefusalCase{"target_with_blank", "/a b", {}},
                      RefusalCase{"target_with_crlf", "/a\r\n", {}},
                      RefusalCase{"trace_with_body", "/", {{"method", "8"}, {"content", "x"}}},
                      RefusalCase{"method_unknown_verb", "/", {{"method", "0"}}},
                      RefusalCase{"method_negative", "/", {{"method", "-4"}}},
                      RefusalCase{"method_past_the_last_verb", "/", {{"method", "1000"}}},
                      RefusalCase{"method_past_int", "/", {{"method", "4294967298"}}}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

// The built request against the test nginx with nothing but beast's plain write and read.
boost::beast::http::response<boost::beast::http::string_body> exchange(const detail::Request& request) {
    const auto& peers = testing::peers();
    boost::asio::io_context io;
    boost::asio::ip::tcp::socket socket(io);
    socket.connect({boost::asio::ip::make_address(peers.host), peers.httpPort});
    boost::beast::http::write(socket, request);
    boost::beast::flat_buffer buffer;
    boost::beast::http::response<boost::beast::http::string_body> response;
    boost::beast::http::read(socket, buffer, response);
    return response;
}

Options peerOptions() {
    return {{"scheme", "http"}, {"host", testing::peers().host}, {"service", std::to_string(testing::peers().httpPort)}};
}

TEST(MakeRequestOnTheWire, NginxServesTheFileByteExact) {
    const auto tree = makeTree(peerOptions());
    const auto response = exchange(detail::makeRequest("/files/small.txt", tree, false));
    EXPECT_EQ(response.result_int(), 200);
    EXPECT_EQ(response.body(), testing::readFile(testing::peers().docroot + "/files/small.txt"));
}

TEST(MakeRequestOnTheWire, NginxSeesEveryBuiltField) {
    Options options = peerOptions();
    options.emplace_back("additional.X-Probe", "one two");
    options.emplace_back("method", "4");
    options.emplace_back("content", "payload");
    const auto tree = makeTree(options);
    const auto request = detail::makeRequest("/echo", tree, false);
    const auto response = exchange(request);
    ASSERT_EQ(response.result_int(), 200);
    std::ostringstream header;
    header << request.base();
    EXPECT_EQ(response.body(), header.str());
}

}  // namespace
}  // namespace http
}  // namespace vantel
