/*
 * Drives HttpDownloaderImpl end to end through the DownloadTest harness. Each test builds a
 * downloader on the harness's IO thread and starts it against a file URL, the local test web
 * server reached through peers(), or a scripted FakePeer. It then waits for the single Finished
 * event and checks the error it carries, the Opened error, the event log and the bytes the
 * CollectSink received. Settings go on settings_ before makeDownloader, and tests that download
 * more than once replace sink_ and log_ first, so each download starts from an empty record.
 */
#include "http/http_downloader.h"

#include <sys/stat.h>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <boost/asio/ssl/error.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/filesystem.hpp>

#include <chrono>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <thread>

#include "bad_coding.h"
#include "capture_output.h"
#include "download_harness.h"
#include "fake_peer.h"
#include "http/http_errors.h"
#include "log_capture.h"

namespace vantel {
namespace http {
namespace {

using namespace testing;
using Kind = HttpDownloaderEvent;

// Wraps a numeric HTTP status as the error_code that Opened carries when a response ends the open,
// such as a redirect that is not followed.
error_code httpStatus(int status) { return make_error_code(static_cast<HttpStatus>(status)); }

TEST_F(DownloadTest, FileUrlIsReadByteExact) {
    // A normal end is eof together with an empty Opened error. Each path gets a fresh sink and
    // log, so the checks see only that file's bytes and events.
    for (const char* path : {"/files/small.txt", "/gzip/text.txt"}) {
        sink_ = boost::make_shared<CollectSink>();
        log_ = std::make_shared<EventLog>();
        EXPECT_EQ(download("file://" + peers().docroot + path), boost::asio::error::eof) << path;
        EXPECT_EQ(opened(), error_code());
        EXPECT_EQ(sink_->bytes_, readFile(peers().docroot + path)) << path;
        EXPECT_EQ(sink_->finishes_, 1);
    }
}

TEST_F(DownloadTest, MissingFileEndsWithItsOpenError) {
    // A missing file's error is both the Opened error and the end error.
    const error_code missing = boost::system::errc::make_error_code(boost::system::errc::no_such_file_or_directory);
    EXPECT_EQ(download("file://" + peers().docroot + "/files/none.txt"), missing);
    EXPECT_EQ(opened(), missing);
}

struct SpecialFileCase {
    const char* name;
    std::function<std::string(const std::string& folder)> make;  // the path to open
};

void PrintTo(const SpecialFileCase& c, std::ostream* out) { *out << c.name; }

class SpecialFiles : public DownloadTest, public ::testing::WithParamInterface<SpecialFileCase> {};

// Opening a FIFO without a writer, or reading a device, would hold the IO thread every download
// shares: anything but a regular file is refused at once, and the next download runs.
TEST_P(SpecialFiles, AreRefusedAtOnce) {
    // unique_path replaces each % with a random hex digit, so each run gets a folder of its own.
    const auto folder = boost::filesystem::temp_directory_path() / boost::filesystem::unique_path("vantel-special-%%%%-%%%%");
    boost::filesystem::create_directories(folder);
    const std::string path = GetParam().make(folder.string());
    // Anything other than a regular file is reported with no_such_file_or_directory, the same
    // error as a missing file.
    const error_code missing = boost::system::errc::make_error_code(boost::system::errc::no_such_file_or_directory);
    // A FIFO or a device that held the IO thread would never finish: the harness's wait runs out.
    EXPECT_EQ(download("file://" + path), missing);
    EXPECT_EQ(opened(), missing);
    EXPECT_EQ(sink_->bytes_, "");
    // A second download on a fresh sink and log shows that the IO thread is still free after the
    // refusal.
    sink_ = boost::make_shared<CollectSink>();
    log_ = std::make_shared<EventLog>();
    EXPECT_EQ(download("file://" + peers().docroot + "/files/small.txt"), boost::asio::error::eof);
    EXPECT_EQ(sink_->bytes_, readFile(peers().docroot + "/files/small.txt"));
    boost::system::error_code ignored;
    boost::filesystem::remove_all(folder, ignored);
}

INSTANTIATE_TEST_SUITE_P(
    Local, SpecialFiles,
    ::testing::Values(SpecialFileCase{"fifo_without_writer",
                                      [](const std::string& folder) {
                                          const std::string path = folder + "/pipe";
                                          // The pipe has no writer, so a blocking open of it for
                                          // reading would not return.
                                          EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
                                          return path;
                                      }},
                      SpecialFileCase{"folder", [](const std::string& folder) { return folder; }},
                      SpecialFileCase{"endless_device", [](const std::string&) { return std::string("/dev/zero"); }}),
    [](const ::testing::TestParamInfo<SpecialFileCase>& info) { return std::string(info.param.name); });

struct RedirectCase {
    const char* name;
    std::string path;
    int maxRedirects;
    error_code open;
    std::size_t redirects;
    bool servesSmallFile;
};

void PrintTo(const RedirectCase& c, std::ostream* out) { *out << c.name; }

class Redirects : public DownloadTest, public ::testing::WithParamInterface<RedirectCase> {};

// Each row sets maxRedirects and then compares the open error, the number of Redirected events and
// whether the small file arrived. The end is eof in every row, even when a redirect stops the
// open.
TEST_P(Redirects, FollowsUpToTheLimitAndOnlyToWebUrls) {
    const RedirectCase& c = GetParam();
    settings_->maxRedirects = c.maxRedirects;
    EXPECT_EQ(download(peers().httpUrl(c.path)), boost::asio::error::eof);
    EXPECT_EQ(opened(), c.open) << log_->text();
    EXPECT_EQ(log_->count(Kind::Redirected), c.redirects) << log_->text();
    EXPECT_EQ(sink_->bytes_ == readFile(peers().docroot + "/files/small.txt"), c.servesSmallFile) << sink_->bytes_;
}

// Rows: a chain within the limit ends with no open error and one Redirected per hop. Over the
// limit, Opened carries the status that was not followed, so /moved/3 with a limit of 2 gives 301
// after 2 hops. With -1 a long chain is followed through 13 hops, yet a loop still stops at
// kRedirectCap. A redirect to a file URL is not followed at all, and a 204 opens cleanly but
// writes nothing.
INSTANTIATE_TEST_SUITE_P(
    Nginx, Redirects,
    ::testing::Values(RedirectCase{"three_301_within_limit", "/moved/3", 3, {}, 3, true},
                      RedirectCase{"three_301_over_limit", "/moved/3", 2, httpStatus(301), 2, false},
                      RedirectCase{"relative_location", "/relative/a/b", 10, {}, 1, true},
                      RedirectCase{"no_redirects_allowed", "/redirect/0", 0, httpStatus(302), 0, false},
                      RedirectCase{"unlimited_follows_a_long_chain", "/redirect/12", -1, {}, 13, true},
                      RedirectCase{"unlimited_loop_still_ends", "/redirect/loop", -1, httpStatus(302),
                                   static_cast<std::size_t>(HttpConnectionSettings::kRedirectCap), false},
                      RedirectCase{"redirect_to_file_refused", "/to-file", 10, httpStatus(302), 0, false},
                      RedirectCase{"loop_stops_at_limit", "/redirect/loop", 4, httpStatus(302), 4, false},
                      RedirectCase{"no_content_is_success", "/status/204", 10, {}, 0, false}),
    [](const ::testing::TestParamInfo<RedirectCase>& info) { return std::string(info.param.name); });

// Each writer keeps its own log: the download stream's warnings are records of the global logger
// without channel or class, the downloader's records are error records of the SDK's debug log
// (on standard output until the application opens its file), and neither is on "http".
TEST_F(DownloadTest, RecordsGoToTheirWritersLogs) {
    // The Opened answer throws. The downloader prints the exception to the SDK's error output and
    // still finishes, as the checks below show.
    log_->answer = [](HttpDownloaderEvent::Event kind) -> bool {
        if (kind == Kind::Opened)
            throw std::runtime_error("handler broke");
        return true;
    };
    // This peer answers 302 without a Location header. The downloader logs a redirect to nowhere
    // and ends with that 302 as the open error.
    FakePeer nowhere({readRequest(), send("HTTP/1.1 302 Found\r\nContent-Length: 0\r\n\r\n")});
    const std::string nowhereUrl = "http://127.0.0.1:" + std::to_string(nowhere.port()) + "/";
    CaptureOutput output;
    LogCapture records;
    EXPECT_EQ(download(peers().httpUrl("/to-file")), boost::asio::error::eof);
    EXPECT_EQ(opened(), httpStatus(302));
    // A fresh log, so that opened() reads the second download's Opened event.
    log_ = std::make_shared<EventLog>();
    EXPECT_EQ(download(nowhereUrl), boost::asio::error::eof);
    EXPECT_EQ(opened(), httpStatus(302));
    const std::string logged = records.text();
    output.restore();
    EXPECT_NE(logged.find("-|-|3|refused redirect from " + peers().httpUrl("/to-file") + " to file:"),
              std::string::npos)
        << logged;
    EXPECT_NE(logged.find("-|-|3|redirect to nowhere from " + nowhereUrl + "\n"), std::string::npos) << logged;
    // No record names the downloader's or the stream's class, and the handler's message reaches
    // only standard output, never the log records.
    EXPECT_EQ(logged.find("|HttpDownloader|"), std::string::npos) << logged;
    EXPECT_EQ(logged.find("|DownloadStream|"), std::string::npos) << logged;
    EXPECT_EQ(logged.find("handler broke"), std::string::npos) << logged;
    const std::string out = output.out();
    // Standard output holds exactly one error line, the one for the handler's exception.
    EXPECT_EQ(countOf(out, "[vantel][error]"), 1u) << out;
    EXPECT_EQ(countOf(out, "]HttpDownloaderImpl::doEventNotify Dynamic exception type: std::runtime_error\n"), 1u)
        << out;
    EXPECT_NE(out.find("handler broke\n"), std::string::npos) << out;
}

// Answering false to Redirected stops that hop. Opened then carries the 301, and the download
// still ends with eof.
TEST_F(DownloadTest, RedirectAnsweredFalseStopsAtTheRedirect) {
    log_->answer = [](HttpDownloaderEvent::Event kind) { return kind != Kind::Redirected; };
    EXPECT_EQ(download(peers().httpUrl("/moved/1")), boost::asio::error::eof);
    EXPECT_EQ(opened(), httpStatus(301));
}

// The TLS peer redirects to the plain-http server, and that hop is refused: there is no Redirected
// event, and Opened carries 302. After its reply the peer holds the connection open for 5 seconds.
TEST_F(DownloadTest, HttpsRedirectToPlainHttpIsNotFollowed) {
    FakePeer peer({readRequest(),
                   send("HTTP/1.1 302 Found\r\nLocation: " + peers().httpUrl("/files/small.txt") +
                        "\r\nContent-Length: 0\r\n\r\n"),
                   stall(std::chrono::seconds(5))},
                  FakePeer::Mode::Tls);
    EXPECT_EQ(download("https://localhost:" + std::to_string(peer.port()) + "/"), boost::asio::error::eof);
    EXPECT_EQ(opened(), httpStatus(302));
    EXPECT_EQ(log_->count(Kind::Redirected), 0u);
}

struct MethodCase {
    const char* name;
    int status;
    std::string echoed;
};

class PostRedirects : public DownloadTest, public ::testing::WithParamInterface<MethodCase> {};

// The echo-body paths redirect with the given status and then return the request body they
// received. An empty echo means the POST lost its body on the hop: 302 and 303 drop it, and only
// 307 sends "payload" again.
TEST_P(PostRedirects, KeepTheBodyOnlyFor307) {
    auto downloader = makeDownloader(peers().httpUrl("/moved/echo-body-" + std::to_string(GetParam().status)));
    downloader->setMethod(boost::beast::http::verb::post);
    downloader->setContent("payload");
    downloader->Start();
    EXPECT_EQ(waitFinished(), boost::asio::error::eof);
    EXPECT_EQ(opened(), error_code());
    EXPECT_EQ(sink_->bytes_, GetParam().echoed);
}

INSTANTIATE_TEST_SUITE_P(Nginx, PostRedirects,
                         ::testing::Values(MethodCase{"found_becomes_get", 302, ""},
                                           MethodCase{"see_other_becomes_get", 303, ""},
                                           MethodCase{"temporary_keeps_post", 307, "payload"}),
                         [](const ::testing::TestParamInfo<MethodCase>& info) { return std::string(info.param.name); });

TEST_F(DownloadTest, CredentialsStayWithTheirOrigin) {
    const HttpHeaders secrets = {{"Authorization", "Basic c2VjcmV0"}, {"Cookie", "a=1"}, {"Cookie", "b=2"}};
    {
        // /moved/echo redirects within the server's own origin and returns the request it finally
        // received, so the sink holds that request's header fields.
        auto same = makeDownloader(peers().httpUrl("/moved/echo"));
        same->addHeader(secrets);
        same->Start();
        ASSERT_EQ(waitFinished(), boost::asio::error::eof);
        EXPECT_NE(sink_->bytes_.find("Authorization: Basic c2VjcmV0"), std::string::npos) << sink_->bytes_;
        // The two Cookie headers reach the server folded into one field, "a=1; b=2".
        EXPECT_NE(sink_->bytes_.find("Cookie: a=1; b=2\r\n"), std::string::npos) << "one Cookie field\n"
                                                                                  << sink_->bytes_;
    }
    sink_ = boost::make_shared<CollectSink>();
    log_ = std::make_shared<EventLog>();
    // This peer is another origin, so the hop to the server's /echo crosses origins and the
    // credentials must not follow it.
    FakePeer other({readRequest(),
                    send("HTTP/1.1 302 Found\r\nLocation: " + peers().httpUrl("/echo") + "\r\nContent-Length: 0\r\n\r\n"),
                    stall(std::chrono::seconds(5))});
    auto cross = makeDownloader("http://127.0.0.1:" + std::to_string(other.port()) + "/");
    cross->addHeader(secrets);
    cross->Start();
    ASSERT_EQ(waitFinished(), boost::asio::error::eof);
    EXPECT_NE(sink_->bytes_.find("GET /echo"), std::string::npos) << sink_->bytes_;
    EXPECT_EQ(sink_->bytes_.find("Authorization"), std::string::npos) << sink_->bytes_;
    EXPECT_EQ(sink_->bytes_.find("Cookie"), std::string::npos) << sink_->bytes_;
    // The peer itself saw one request that did carry Authorization: credentials are dropped only
    // on the hop to another origin.
    ASSERT_EQ(other.requests().size(), 1u);
    EXPECT_NE(other.requests()[0].find("Authorization"), std::string::npos);
}

// Gives every request of the session the cookie "session=7".
class FixedCookieSession : public HttpSessionEmulator {
public:
    void processResponse(const HttpSimpleResponse&) override {}
    // The cookie is set on whatever request the emulator is handed, so each hop's request gets
    // session=7 afresh.
    void processRequest(HttpSimpleRequest& request) override { request.cookies["session"] = "7"; }
    void clear() override {}
    // The emulator holds no state, so a fresh instance serves as its clone.
    boost::shared_ptr<HttpSessionEmulator> clone() const override { return boost::make_shared<FixedCookieSession>(); }
};

TEST_F(DownloadTest, SessionCookiesAreDerivedAgainForEachHop) {
    FakePeer other({readRequest(),
                    send("HTTP/1.1 302 Found\r\nLocation: " + peers().httpUrl("/echo") + "\r\nContent-Length: 0\r\n\r\n"),
                    stall(std::chrono::seconds(5))});
    auto log = log_;
    auto downloader = HttpDownloaderImpl::create(
        thread_->ioContext(), settings_, "http://127.0.0.1:" + std::to_string(other.port()) + "/", sink_,
        [log](HttpDownloaderEvent::Event kind, const error_code& error) { return log->record(kind, error); },
        boost::make_shared<FixedCookieSession>());
    downloader->addHeader({{"Cookie", "caller=1"}});
    downloader->Start();
    ASSERT_EQ(waitFinished(), boost::asio::error::eof);
    // After the cross-origin hop the echoed request carries the session's cookie, while the
    // caller's own Cookie header, caller=1, is gone.
    EXPECT_NE(sink_->bytes_.find("Cookie: session=7\r\n"), std::string::npos) << sink_->bytes_;
    EXPECT_EQ(sink_->bytes_.find("caller=1"), std::string::npos) << sink_->bytes_;
}

TEST_F(DownloadTest, UnusableUrlsEndWithInvalidArgument) {
    const error_code invalid = boost::system::errc::make_error_code(boost::system::errc::invalid_argument);
    // The three inputs are unparseable text, an http URL with an empty host, and an https URL with
    // a single slash.
    for (const char* url : {"::not a url", "http:///files/small.txt", "https:/files/small.txt"}) {
        log_ = std::make_shared<EventLog>();
        EXPECT_EQ(download(url), invalid) << url;
    }
}

struct CodedCase {
    const char* name;
    std::string path;
    bool chunked;
};

class CodedBodies : public DownloadTest, public ::testing::WithParamInterface<CodedCase> {};

// Both paths serve the same text gzip-coded, one chunked on the fly and one with a stored length.
// The sink must receive the decoded bytes and finish exactly once.
TEST_P(CodedBodies, DecodeToTheOriginalBytes) {
    auto downloader = makeDownloader(peers().httpUrl(GetParam().path));
    downloader->Start();
    EXPECT_EQ(waitFinished(), boost::asio::error::eof);
    const HttpHeaders headers = downloader->responseHeaders();
    EXPECT_EQ(headerValue(headers, "Content-Encoding"), "gzip");
    EXPECT_EQ(headerValue(headers, "Transfer-Encoding") == "chunked", GetParam().chunked);
    EXPECT_EQ(sink_->bytes_, readFile(peers().docroot + "/gzip/text.txt"));
    EXPECT_EQ(sink_->finishes_, 1);
}

INSTANTIATE_TEST_SUITE_P(Nginx, CodedBodies,
                         ::testing::Values(CodedCase{"gzip_on_the_fly", "/gzip/text.txt", true},
                                           CodedCase{"gzip_static", "/coded/static.txt", false}),
                         [](const ::testing::TestParamInfo<CodedCase>& info) { return std::string(info.param.name); });

TEST_F(DownloadTest, BrotliBodyIsAnUnsupportedCoding) {
    // A Brotli-coded body opens without error but ends with ENOPROTOOPT before anything is
    // written.
    EXPECT_EQ(download(peers().httpUrl("/coded/text.br")), systemError(ENOPROTOOPT));
    EXPECT_EQ(opened(), error_code());
    EXPECT_EQ(sink_->bytes_, "");
}

class BadCodings : public DownloadTest, public ::testing::WithParamInterface<BadCodingCase> {};

// The decoding stage throws out of the body steps; that ends the download with EFAULT and one
// record that names what the stage raised. What was decoded before stays within the cap.
TEST_P(BadCodings, EndWithARecordAndBadAddress) {
    const BadCodingCase& c = GetParam();
    FakePeer peer(overCapDeflateScript());
    // Rows from badCodingCases() with an empty path go to a FakePeer replaying
    // overCapDeflateScript, and the others go to the server. A cap of 0 keeps the default
    // maxBodySize.
    const std::string url =
        c.path.empty() ? "http://127.0.0.1:" + std::to_string(peer.port()) + "/" : peers().httpUrl(c.path);
    if (c.cap != 0)
        settings_->maxBodySize = c.cap;
    // Standard output is captured so that expectOneHandleReadRecord can check that the failure is
    // recorded exactly once.
    CaptureOutput output;
    const error_code end = download(url);
    output.restore();
    EXPECT_EQ(end, boost::system::errc::make_error_code(boost::system::errc::bad_address)) << log_->text();
    EXPECT_EQ(opened(), error_code());
    EXPECT_LE(sink_->bytes_.size(), settings_->maxBodySize);
    expectOneHandleReadRecord(output.out(), c);
}

INSTANTIATE_TEST_SUITE_P(Peers, BadCodings, ::testing::ValuesIn(badCodingCases()),
                         [](const ::testing::TestParamInfo<BadCodingCase>& info) { return std::string(info.param.name); });

TEST_F(DownloadTest, StalledOpenTimesOutOnce) {
    FakePeer peer({stall()});
    settings_->openTimeout = 300;
    // The peer never answers, so after openTimeout of 300 ms the download ends with ETIMEDOUT.
    // Finished is its only event, and no Opened is reported.
    EXPECT_EQ(download("http://127.0.0.1:" + std::to_string(peer.port()) + "/"), systemError(ETIMEDOUT));
    EXPECT_EQ(log_->events().size(), 1u) << log_->text();
}

// The read time-out counts time without body bytes, not the time to fill a piece: a peer that
// trickles a body slower than one piece per time-out still finishes.
struct ReadTimeoutCase {
    const char* name;
    FakePeer::Mode mode;
    int trickles;  // 10 bytes each, 100 ms apart, of a 100-byte body
    bool stallsAfter;
    error_code end;
};

void PrintTo(const ReadTimeoutCase& c, std::ostream* out) { *out << c.name; }

class ReadTimeout : public DownloadTest, public ::testing::WithParamInterface<ReadTimeoutCase> {};

TEST_P(ReadTimeout, CountsOnlyTimeWithoutBodyBytes) {
    const ReadTimeoutCase& c = GetParam();
    std::vector<PeerStep> script = {readRequest(), send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n")};
    // After the header, each trickle is a 100 ms gap followed by 10 bytes. Ten trickles take about
    // 1000 ms in all, more than the 600 ms time-out, yet no single gap comes near it. Only the
    // final stall can end the download with ETIMEDOUT.
    for (int i = 0; i < c.trickles; ++i) {
        script.push_back(stall(std::chrono::milliseconds(100)));
        script.push_back(send(std::string(10, 'x')));
    }
    if (c.stallsAfter)
        script.push_back(stall());
    FakePeer peer(script, c.mode);
    settings_->readTimeout = 600;  // well below the whole trickle, well above one gap
    const std::string host = c.mode == FakePeer::Mode::Tls ? "https://localhost:" : "http://127.0.0.1:";
    EXPECT_EQ(download(host + std::to_string(peer.port()) + "/"), c.end) << log_->text();
    EXPECT_EQ(opened(), error_code());
    if (c.end == boost::asio::error::eof) {
        EXPECT_EQ(sink_->bytes_, std::string(100, 'x'));
    }
}

// Rows: a stall before any body byte, or a stall after 3 trickles (30 bytes), ends with ETIMEDOUT.
// All 10 trickles, 100 bytes, end with eof over both TCP and TLS.
INSTANTIATE_TEST_SUITE_P(
    FakePeers, ReadTimeout,
    ::testing::Values(ReadTimeoutCase{"stall_before_any_byte", FakePeer::Mode::Tcp, 0, true, systemError(ETIMEDOUT)},
                      ReadTimeoutCase{"stall_inside_the_body", FakePeer::Mode::Tcp, 3, true, systemError(ETIMEDOUT)},
                      ReadTimeoutCase{"trickle_outlasting_the_time_out", FakePeer::Mode::Tcp, 10, false,
                                      boost::asio::error::eof},
                      ReadTimeoutCase{"tls_trickle_outlasting_the_time_out", FakePeer::Mode::Tls, 10, false,
                                      boost::asio::error::eof}),
    [](const ::testing::TestParamInfo<ReadTimeoutCase>& info) { return std::string(info.param.name); });

TEST_F(DownloadTest, OverallDeadlineBoundsATricklingServer) {
    std::vector<PeerStep> script = {readRequest(), send("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n")};
    for (int i = 0; i < 100; ++i) {
        script.push_back(send(std::string(10, 'x')));
        script.push_back(stall(std::chrono::milliseconds(50)));
    }
    FakePeer peer(script);
    // No gap of 50 ms lets the read time-out fire, but transferTimeout bounds the whole transfer.
    // After 600 ms it ends with ETIMEDOUT, while only 1000 of the 100000 announced bytes have
    // come.
    settings_->transferTimeout = 600;
    EXPECT_EQ(download("http://127.0.0.1:" + std::to_string(peer.port()) + "/"), systemError(ETIMEDOUT));
}

// Bytes go on as they arrive: a server that sends part of the body and then stalls leaves that
// part written when the read time-out ends the download.
struct StallCase {
    const char* name;
    FakePeer::Mode mode;
    std::string header;
    std::string sent;  // as on the wire, then the peer stalls
    std::string body;  // what arrives of it
};

void PrintTo(const StallCase& c, std::ostream* out) { *out << c.name; }

class StalledBody : public DownloadTest, public ::testing::WithParamInterface<StallCase> {};

TEST_P(StalledBody, KeepsWhatArrived) {
    const StallCase& c = GetParam();
    // The header and the partial body go out in one step before the stall. After 500 ms without
    // bytes the read time-out ends the download, and what arrived is already in the sink.
    FakePeer peer({readRequest(), send(c.header + c.sent), stall()}, c.mode);
    settings_->readTimeout = 500;
    const std::string host = c.mode == FakePeer::Mode::Tls ? "https://localhost:" : "http://127.0.0.1:";
    EXPECT_EQ(download(host + std::to_string(peer.port()) + "/"), systemError(ETIMEDOUT)) << log_->text();
    EXPECT_EQ(sink_->bytes_.size(), c.body.size());
    // Comparing with EXPECT_TRUE avoids printing kilobytes of body on a failure.
    EXPECT_TRUE(sink_->bytes_ == c.body);
    EXPECT_LE(sink_->largestWrite_, HttpDownloaderImpl::kPieceSize);
}

// Builds a chunked body: each part of at most chunk bytes is written as its size in hex, CRLF, the
// data and CRLF. For example, 65536 bytes at 5000 give 13 chunks of size "1388" and one of "218"
// (536 bytes). No final zero-size chunk is added, so the body never ends and the peer's stall
// comes next.
std::string chunked(const std::string& data, std::size_t chunk) {
    std::string out;
    for (std::size_t at = 0; at < data.size(); at += chunk) {
        const std::string part = data.substr(at, chunk);
        char size[16];
        std::snprintf(size, sizeof(size), "%zx\r\n", part.size());
        out += size + part + "\r\n";
    }
    return out;
}

const std::string kPart64 = std::string(65536, 'a');
const std::string kPart16 = std::string(16384, 'b');
// Announces 1 MiB, more than any row sends, so the body is never complete and only the stall ends
// it.
const std::string kLength = "HTTP/1.1 200 OK\r\nContent-Length: 1048576\r\n\r\n";
const std::string kChunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";

// The chunked row expects the sink to get the 64 KiB of data without the chunk framing. The
// close-delimited row has no length, so the stall alone ends it.
INSTANTIATE_TEST_SUITE_P(
    FakePeers, StalledBody,
    ::testing::Values(StallCase{"sixty_four_kib", FakePeer::Mode::Tcp, kLength, kPart64, kPart64},
                      StallCase{"sixteen_kib", FakePeer::Mode::Tcp, kLength, kPart16, kPart16},
                      StallCase{"sixteen_kib_tls", FakePeer::Mode::Tls, kLength, kPart16, kPart16},
                      StallCase{"sixty_four_kib_tls", FakePeer::Mode::Tls, kLength, kPart64, kPart64},
                      StallCase{"chunked", FakePeer::Mode::Tcp, kChunked, chunked(kPart64, 5000), kPart64},
                      StallCase{"close_delimited", FakePeer::Mode::Tcp, "HTTP/1.1 200 OK\r\n\r\n", kPart16,
                                kPart16}),
    [](const ::testing::TestParamInfo<StallCase>& info) { return std::string(info.param.name); });

// "interruptOnFinishRange" ends the body exactly at the range, whatever the read sizes.
struct RangeCase {
    const char* name;
    bool file;
    std::int64_t range;
};

void PrintTo(const RangeCase& c, std::ostream* out) { *out << c.name; }

class FinishRange : public DownloadTest, public ::testing::WithParamInterface<RangeCase> {};

TEST_P(FinishRange, EndsTheBodyThere) {
    const RangeCase& c = GetParam();
    const std::string path = "/files/big.bin";
    settings_->maxBodySize = peers().files.at(path).size;
    auto downloader = makeDownloader(c.file ? "file://" + peers().docroot + path : peers().httpUrl(path));
    // The range is passed as a decimal string. maxBodySize is raised to the file's size so that
    // the body cap cannot end the body first.
    downloader->setStringOption("interruptOnFinishRange", std::to_string(c.range));
    downloader->Start();
    EXPECT_EQ(waitFinished(), boost::asio::error::eof) << log_->text();
    const std::string whole = readFile(peers().docroot + path);
    EXPECT_EQ(sink_->bytes_.size(), static_cast<std::size_t>(c.range));
    EXPECT_TRUE(sink_->bytes_ == whole.substr(0, static_cast<std::size_t>(c.range)));
    EXPECT_LE(sink_->largestWrite_, HttpDownloaderImpl::kPieceSize);
}

// Ranges of 1, 32768, 40000 and 300000 bytes are read over HTTP, and two of them also from a file
// URL. Each row expects exactly that prefix of big.bin.
INSTANTIATE_TEST_SUITE_P(
    Sources, FinishRange,
    ::testing::Values(RangeCase{"http_one_byte", false, 1}, RangeCase{"http_inside_a_piece", false, 40000},
                      RangeCase{"http_one_piece", false, 32768}, RangeCase{"http_past_a_read", false, 300000},
                      RangeCase{"file_inside_a_piece", true, 40000}, RangeCase{"file_past_a_read", true, 300000}),
    [](const ::testing::TestParamInfo<RangeCase>& info) { return std::string(info.param.name); });

TEST_F(DownloadTest, LargeBodyArrivesWholeInPieces) {
    const std::string path = "/files/big.bin";
    settings_->maxBodySize = peers().files.at(path).size;
    for (const std::string& url : {peers().httpUrl(path), peers().httpsUrl(path)}) {
        sink_ = boost::make_shared<CollectSink>();
        log_ = std::make_shared<EventLog>();
        // 100 MiB: a sanitizer build on a loaded machine takes longer than the usual wait.
        ASSERT_EQ(download(url, std::chrono::minutes(3)), boost::asio::error::eof) << url;
        EXPECT_EQ(sink_->bytes_.size(), peers().files.at(path).size) << url;
        EXPECT_EQ(sha256Hex(sink_->bytes_), peers().files.at(path).sha256) << url;
        // Over both plain HTTP and TLS the largest write equals kPieceSize, so full pieces are
        // handed on. sha256Hex checks that the content is whole.
        EXPECT_EQ(sink_->largestWrite_, HttpDownloaderImpl::kPieceSize) << url;
    }
}

// A read takes 32 KiB at most, so the output is handed no more at a time: a download holds that
// much of its body in memory whatever the body's size. The bound is the number, not the constant
// that carries it today, so a larger read fails here.
TEST_F(DownloadTest, OutputIsHandedAtMost32KiBAtATime) {
    const std::string path = "/files/big.bin";
    settings_->maxBodySize = peers().files.at(path).size;
    ASSERT_EQ(download(peers().httpUrl(path), std::chrono::minutes(3)), boost::asio::error::eof);
    EXPECT_EQ(sink_->bytes_.size(), peers().files.at(path).size);
    EXPECT_LE(sink_->largestWrite_, 32768u);
}

// A body of three pieces from a peer that sends it at once.
std::string threePieceBody() {
    // Lines are appended until the body passes two pieces plus 1000 bytes, so it spans three
    // pieces: two full ones and a partial third.
    std::string body;
    for (int i = 0; body.size() < 2 * HttpDownloaderImpl::kPieceSize + 1000; ++i)
        body += "piece line " + std::to_string(i) + "\n";
    return body;
}

// Header and body go out in one step, and the peer then holds the connection for 5 seconds. The
// download therefore ends on Content-Length, not because the peer closed.
std::vector<PeerStep> servingScript(const std::string& body) {
    return {readRequest(),
            send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body),
            stall(std::chrono::seconds(5))};
}

TEST_F(DownloadTest, PauseParksOnePieceAndResumeWritesItOnce) {
    const std::string body = threePieceBody();
    FakePeer peer(servingScript(body));
    auto downloader = makeDownloader("http://127.0.0.1:" + std::to_string(peer.port()) + "/");
    // The answer runs on the IO thread when Opened is recorded, and pausing there parks the first
    // piece before it is written. downloader is assigned before Start, so the captured reference
    // is set by then.
    log_->answer = [&downloader](HttpDownloaderEvent::Event kind) {
        if (kind == Kind::Opened)
            downloader->Pause();
        return true;
    };
    downloader->Start();
    ASSERT_TRUE(log_->waitFor(Kind::Paused)) << log_->text();
    // settle lets queued handlers run first, so an empty sink shows that the parked piece really
    // waits.
    settle();
    EXPECT_TRUE(downloader->isPaused());
    EXPECT_EQ(sink_->bytes_, "");  // the parked piece is not written yet
    downloader->Resume();
    downloader->Resume();  // a second one without a pause does nothing
    EXPECT_EQ(waitFinished(), boost::asio::error::eof);
    EXPECT_EQ(sink_->bytes_, body);
    // Two Resume calls after one pause produce only one Resumed event, and the body arrives whole
    // and only once.
    EXPECT_EQ(log_->count(Kind::Resumed), 1u) << log_->text();
}

TEST_F(DownloadTest, ParkedDownloadEndsAfterTheLongestPause) {
    FakePeer peer(servingScript(threePieceBody()));
    // With maxPause at 300 ms, a download parked longer than that ends with ETIMEDOUT and is never
    // resumed.
    settings_->maxPause = 300;
    auto downloader = makeDownloader("http://127.0.0.1:" + std::to_string(peer.port()) + "/");
    log_->answer = [&downloader](HttpDownloaderEvent::Event kind) {
        if (kind == Kind::Opened)
            downloader->Pause();
        return true;
    };
    downloader->Start();
    EXPECT_EQ(waitFinished(), systemError(ETIMEDOUT));
    EXPECT_EQ(log_->count(Kind::Resumed), 0u);
}

TEST_F(DownloadTest, StopWhileParkedWritesNothing) {
    FakePeer peer(servingScript(threePieceBody()));
    auto downloader = makeDownloader("http://127.0.0.1:" + std::to_string(peer.port()) + "/");
    log_->answer = [&downloader](HttpDownloaderEvent::Event kind) {
        if (kind == Kind::Opened)
            downloader->Pause();
        return true;
    };
    downloader->Start();
    ASSERT_TRUE(log_->waitFor(Kind::Paused));
    // Stop while parked drops the parked piece: the end is ECANCELED and the sink stays empty.
    downloader->Stop();
    EXPECT_EQ(waitFinished(), systemError(ECANCELED));
    EXPECT_EQ(log_->count(Kind::Resumed), 0u);
    EXPECT_EQ(sink_->bytes_, "");
}

TEST_F(DownloadTest, StopFromAnotherThreadFinishesOnce) {
    FakePeer peer({readRequest(), send("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n"), stall()});
    auto downloader = makeDownloader("http://127.0.0.1:" + std::to_string(peer.port()) + "/");
    downloader->Start();
    ASSERT_TRUE(log_->waitFor(Kind::Opened));
    // Stop is called from a thread other than the IO thread. isStopped is already true once the
    // thread is joined, and the end is still a single ECANCELED Finished.
    std::thread stopper([downloader] { downloader->Stop(); });
    stopper.join();
    EXPECT_TRUE(downloader->isStopped());
    EXPECT_EQ(waitFinished(), systemError(ECANCELED));
}

TEST_F(DownloadTest, StopRacingTheDownloadStillFinishesOnce) {
    // Stop lands at a different step each round: before the open, during it, mid-body, after.
    for (int round = 0; round < 12; ++round) {
        log_ = std::make_shared<EventLog>();
        sink_ = boost::make_shared<CollectSink>();
        auto downloader = makeDownloader(peers().httpUrl("/gzip/text.txt"));
        downloader->Start();
        // The delay grows by 500 µs per round, from 0 to 5.5 ms. The download may complete before
        // Stop lands, so both eof and ECANCELED are accepted, and waitFinished still checks for
        // one Finished.
        std::thread stopper([downloader, round] {
            std::this_thread::sleep_for(std::chrono::microseconds(500 * round));
            downloader->Stop();
        });
        stopper.join();
        const error_code end = waitFinished();
        EXPECT_TRUE(end == systemError(ECANCELED) || end == boost::asio::error::eof) << log_->text();
    }
}

TEST_F(DownloadTest, OpenedAnsweredFalseGetsNoFurtherEvent) {
    log_->answer = [](HttpDownloaderEvent::Event) { return false; };
    auto downloader = makeDownloader(peers().httpUrl("/files/small.txt"));
    downloader->Start();
    ASSERT_TRUE(log_->waitFor(Kind::Opened));
    settle();
    // Answering false ends the reporting after Opened, so even Finished is absent. That is why
    // this test waits with settle instead of waitFinished.
    EXPECT_EQ(log_->events().size(), 1u) << log_->text();
}

TEST_F(DownloadTest, HeadEndsRightAfterTheHeader) {
    auto downloader = makeDownloader(peers().httpUrl("/files/small.txt"));
    downloader->setMethod(boost::beast::http::verb::head);
    downloader->Start();
    // HEAD ends with an empty error rather than eof, and no body is written.
    EXPECT_EQ(waitFinished(), error_code());
    EXPECT_EQ(sink_->bytes_, "");
}

TEST_F(DownloadTest, InterruptOnHeadersWritesNoBody) {
    auto downloader = makeDownloader(peers().httpUrl("/files/small.txt"));
    downloader->setStringOption("interruptOnHeaders", "1");
    downloader->Start();
    EXPECT_EQ(waitFinished(), boost::asio::error::eof);
    EXPECT_EQ(opened(), error_code());
    EXPECT_EQ(sink_->bytes_, "");
    // The download ends after the header with eof and writes no body, but the response headers
    // still show the file's length of 36.
    EXPECT_EQ(headerValue(downloader->responseHeaders(), "Content-Length"), "36");
}

TEST_F(DownloadTest, ThrottledDownloadWaitsUntilTheLimitLifts) {
    const std::string body = threePieceBody();
    FakePeer peer(servingScript(body));
    auto meter = HttpBandwidth::create(thread_->ioContext(), 1000);
    // The meter runs on the downloader's IO thread, and a limit of 0 counts as reached at once.
    // After Opened nothing is written and nothing finishes until resetLimit lifts the limit.
    meter->setLimit(0);  // reached at once
    settings_->throttlePause = 20;
    auto downloader = makeDownloader("http://127.0.0.1:" + std::to_string(peer.port()) + "/");
    downloader->setBandwidth(meter);
    downloader->Start();
    ASSERT_TRUE(log_->waitFor(Kind::Opened));
    settle();
    EXPECT_EQ(log_->count(Kind::Finished), 0u) << log_->text();
    EXPECT_EQ(sink_->bytes_, "");
    meter->resetLimit();
    EXPECT_EQ(waitFinished(), boost::asio::error::eof);
    EXPECT_EQ(sink_->bytes_, body);
    // The meter sees the body in small steps, so a limit holds closely.
    EXPECT_LE(sink_->largestWrite_, HttpDownloaderImpl::kPieceSize);
}

TEST(TlsRetryRule, MatchesLibraryAndReason) {
    const auto& ssl = boost::asio::error::get_ssl_category();
    // ERR_PACK combines library, function and reason into one code. Only SSL_R_UNEXPECTED_RECORD
    // from the SSL library in the ssl category is retryable. Another reason, another library with
    // the same reason, or the same value in the system category is not.
    EXPECT_TRUE(isRetryableTlsError(error_code(static_cast<int>(ERR_PACK(ERR_LIB_SSL, 0, SSL_R_UNEXPECTED_RECORD)), ssl)));
    EXPECT_FALSE(isRetryableTlsError(error_code(static_cast<int>(ERR_PACK(ERR_LIB_SSL, 0, SSL_R_WRONG_VERSION_NUMBER)), ssl)));
    EXPECT_FALSE(isRetryableTlsError(error_code(static_cast<int>(ERR_PACK(ERR_LIB_EVP, 0, SSL_R_UNEXPECTED_RECORD)), ssl)));
    EXPECT_FALSE(isRetryableTlsError(
        error_code(static_cast<int>(ERR_PACK(ERR_LIB_SSL, 0, SSL_R_UNEXPECTED_RECORD)), boost::system::system_category())));
}

}  // namespace
}  // namespace http
}  // namespace vantel
