/*
 * Checks DownloadStream's URL handling without any network. setUrl splits a URL into the reserved
 * options scheme, host, service, target and original_url, which the UrlCase table pins down row by
 * row. The option and header setters refuse those reserved names in any letter case, and urlOrigin
 * compares two URLs' origins. Each test builds a stream on an io_context it never runs, so only
 * the synchronous setters and the option tree are exercised.
 */
#include "http/download_stream.h"

#include <stdexcept>

#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>

namespace vantel {
namespace http {
namespace {

// One row of the URL table: the input and the options expected from it. A host of "(none)" marks a
// row where no host option may exist at all.
struct UrlCase {
    const char* name;
    std::string url;
    std::string scheme, host, service, target;
};

class UrlParts : public ::testing::TestWithParam<UrlCase> {};

TEST_P(UrlParts, SplitIntoTheReservedOptions) {
    boost::asio::io_context io;
    auto stream = DownloadStream::create(io);
    stream->setUrl(GetParam().url);
    const auto& options = stream->options();
    EXPECT_EQ(options.get<std::string>("scheme"), GetParam().scheme);
    // The "(none)" default lets the file row and the unparseable row assert that no host option
    // was set.
    EXPECT_EQ(options.get<std::string>("host", "(none)"), GetParam().host);
    EXPECT_EQ(options.get<std::string>("service"), GetParam().service);
    EXPECT_EQ(options.get<std::string>("target"), GetParam().target);
    EXPECT_EQ(options.get<std::string>("original_url"), GetParam().url);
}

INSTANTIATE_TEST_SUITE_P(
    Urls, UrlParts,
    ::testing::Values(
        UrlCase{"all_parts", "http://user@example.test:8080/a/b%20c?x=1&y#frag", "http", "example.test", "8080",
                "/a/b%20c?x=1&y"},
        UrlCase{"host_only", "https://example.test", "https", "example.test", "https", "/"},
        UrlCase{"ipv6_literal", "http://[::1]:81/", "http", "::1", "81", "/"},
        UrlCase{"capital_scheme", "HTTP://example.test/x", "HTTP", "example.test", "HTTP", "/x"},
        UrlCase{"file", "file:///tmp/a.txt", "file", "(none)", "file", "/tmp/a.txt"},
        UrlCase{"unparseable", "::not a url", "", "(none)", "", "/"}),
    [](const ::testing::TestParamInfo<UrlCase>& info) { return std::string(info.param.name); });

TEST(DownloadStreamOptions, ReservedNamesAreRefusedInAnyCase) {
    boost::asio::io_context io;
    auto stream = DownloadStream::create(io);
    EXPECT_THROW(stream->setOption("Target", std::string("/x")), std::logic_error);
    EXPECT_THROW(stream->addOption("ORIGINAL_URL", "x"), std::logic_error);
    EXPECT_THROW(stream->addHeader("content-LENGTH", "1"), std::logic_error);
    // A dot in a header name is refused too, and no refused call leaves an "additional" child
    // behind, as the next check shows.
    EXPECT_THROW(stream->addHeader("X.Dotted", "1"), std::logic_error);
    EXPECT_FALSE(stream->options().get_child_optional("additional"));
    // The same header added twice keeps both values under one lower-cased key, so "X-Twice" is
    // counted as two "x-twice" entries.
    stream->addHeader("X-Twice", "1");
    stream->addHeader("X-Twice", "2");
    EXPECT_EQ(stream->options().get_child("additional").count("x-twice"), 2u);
}

// Scheme and host are compared without regard to case, and a missing port counts as the scheme's
// default (80 for http, 443 for https). Every file URL has one origin, whatever its path.
TEST(DownloadStreamOrigin, DefaultPortsAndLetterCaseDoNotMakeAnotherOrigin) {
    EXPECT_EQ(urlOrigin("http://Example.test/a"), urlOrigin("HTTP://example.test:80/b"));
    EXPECT_EQ(urlOrigin("https://example.test/"), urlOrigin("https://example.test:443/"));
    EXPECT_NE(urlOrigin("http://example.test/"), urlOrigin("https://example.test/"));
    EXPECT_NE(urlOrigin("http://example.test/"), urlOrigin("http://example.test:8080/"));
    EXPECT_EQ(urlOrigin("file:///tmp/x"), urlOrigin("file:///etc/y"));
}

}  // namespace
}  // namespace http
}  // namespace vantel
