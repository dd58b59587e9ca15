/*
 * Implements DownloadStream, which downloads a file, http or https URL and follows redirects.
 * Settings live in options_, where putUrl writes the URL's parts under reserved names and request
 * headers go under "additional."; each new transport receives those options when it is created.
 * open starts an OpenOp, which for each hop creates a transport by scheme, opens it, and on a 3xx
 * status asks nextHop and the optional redirect handler whether to continue. If it continues, it
 * rewrites the options, closes the old connection and opens the next URL. The OpenOp calls the
 * caller's handler once; read, status and the header accessors then forward to whichever transport
 * is current.
 */
#include "http/download_stream.h"

#include <atomic>
#include <cerrno>
#include <stdexcept>

#include <boost/asio/error.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/make_shared.hpp>
#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>

#include "http/file_stream.h"
#include "http/http_errors.h"
#include "http/redirect_policy.h"
#include "http/transport/request_builder.h"
#include "log/channel_log.h"
#include "log/logger.h"
#include "util/make_shared_helper.h"
#include "util/text_utils.h"

namespace vantel {
namespace http {

namespace asio = boost::asio;
namespace bhttp = boost::beast::http;
using boost::system::error_code;

namespace {

// Names that putUrl owns; checkOption makes setOption, addOption and removeOption refuse them in
// any letter case.
bool isReservedOption(const std::string& name) {
    const std::string lower = AsciiLower(name);
    return lower == "scheme" || lower == "host" || lower == "service" || lower == "target" || lower == "original_url";
}

// Header names that addHeader refuses, compared in any letter case.
bool isReservedHeader(const std::string& name) {
    const std::string lower = AsciiLower(name);
    return lower == "connection" || lower == "proxy-connection" || lower == "content-length" ||
           lower == "transfer-encoding" || lower == "upgrade";
}

void checkOption(const std::string& name) {
    if (isReservedOption(name))
        throw std::logic_error("reserved option " + name);
}

// Gives an IPv6 host as the bare address text from host_ipv6_address, and any other host as the
// URL's host part.
std::string hostText(const boost::urls::url_view& url) {
    if (url.host_type() == boost::urls::host_type::ipv6)
        return url.host_ipv6_address().to_string();
    return std::string(url.host());
}

// Joins every Cookie field into the first one, so a request carries one.
void joinCookieFields(HttpHeaders& headers) {
    // `first` stays at end() until the first Cookie field is found.
    auto first = headers.end();
    // The iterator only advances in the branches that keep an element; erase returns the next one.
    for (auto it = headers.begin(); it != headers.end();) {
        if (!headerNameEquals(it->first, "Cookie")) {
            ++it;
        } else if (first == headers.end()) {
            // The first Cookie field stays where it is and collects the values of any later ones.
            first = it++;
        } else {
            // For example, fields "a=1" and "b=2" become one field "a=1; b=2".
            first->second += "; " + it->second;
            it = headers.erase(it);
        }
    }
}

}  // namespace

// Opens one URL after another until a response is not a redirect to follow. Holds itself
// through the handlers it hands out and the download stream only weakly.
class DownloadStream::OpenOp : public std::enable_shared_from_this<OpenOp> {
public:
    // url_ is replaced by the next URL on each followed redirect; firstUrl_ keeps the URL that
    // open was given.
    OpenOp(const boost::shared_ptr<DownloadStream>& owner, std::string url, ErrorHandler handler)
        : owner_(owner), url_(url), firstUrl_(std::move(url)), handler_(std::move(handler)) {}

    // Any system_error or bad_alloc from one hop's set-up is turned into a posted error, so the
    // caller's handler still runs once.
    void openHop() {
        try {
            openHopOrThrow();
        } catch (const boost::system::system_error& e) {
            // TLS set-up of a later hop: the handler still gets its one call.
            post(e.code());
        } catch (const std::bad_alloc&) {
            post(boost::system::errc::make_error_code(boost::system::errc::not_enough_memory));
        }
    }

private:
    // Order matters: putUrl writes the URL parts to options_ before openTarget creates the
    // transport that is given those options.
    void openHopOrThrow() {
        auto owner = owner_.lock();
        if (!owner)
            return post(boost::system::errc::make_error_code(boost::system::errc::owner_dead));
        // close() sets closed_, so a close between two hops ends the open with operation_aborted.
        if (owner->closed_)
            return post(asio::error::operation_aborted);
        // The parts as written to the options: reading them back would cost a lookup each.
        const UrlParts parts = owner->putUrl(url_);
        // currentUrl() reports this hop's URL even when it is not followed further.
        owner->currentUrl_ = url_;
        const std::string scheme = AsciiLower(parts.scheme);
        const std::string& host = parts.host;
        // An http or https URL without a host cannot be connected, so it fails before any
        // transport is created.
        if ((scheme == "http" || scheme == "https") && host.empty())
            return post(boost::system::errc::make_error_code(boost::system::errc::invalid_argument));
        // Schemes other than file, http and https fail with EOPNOTSUPP.
        if (!owner->openTarget(url_, scheme))
            return post(error_code(EOPNOTSUPP, boost::system::system_category()));
        // Every hop's open completes in opened, and each handler holds this op alive.
        auto next = [self = shared_from_this()](const error_code& error) { self->opened(error); };
        if (owner->file_) {
            // Parsing succeeded here: a failed parse leaves the scheme empty, which openTarget
            // refuses.
            auto parsed = boost::urls::parse_uri(url_);
            owner->file_->open(std::string(parsed->path()), next);
            return;
        }
        // The transport receives the host, service and target that putUrl derived, with the scheme
        // name as the service when no port is given.
        owner->http_->open(host, parts.service, parts.target, next);
    }

    // Called once per hop; only an error-free http or https hop can lead to a further hop.
    void opened(const error_code& error) {
        auto owner = owner_.lock();
        if (!owner)
            return complete(boost::system::errc::make_error_code(boost::system::errc::owner_dead));
        // File URLs have no status, so a file hop ends the open with its own result.
        if (error || owner->file_)
            return complete(error);
        // A hop that is not followed ends the open: a 2xx status gives success, any other status
        // its HttpStatus error.
        if (!owner->handleResponse(url_, firstUrl_, redirects_))
            return complete(owner->statusAsErrorCode());
        // The count of followed redirects, which handleResponse hands to nextHop as
        // input.redirects.
        ++redirects_;
        // The old connection's close result does not concern the next hop.
        owner->closeAsync([self = shared_from_this()](const error_code&) { self->openHop(); });
    }

    // Errors from openHop are delivered through the io_context, so the caller's handler never runs
    // inside its call to open.
    void post(const error_code& error) {
        auto owner = owner_.lock();
        if (!owner)
            return complete(error);  // already on the io_context's thread after a completion
        asio::post(owner->io_, [self = shared_from_this(), error] { self->complete(error); });
    }

    // done_ makes later calls no-ops, so the handler runs at most once.
    void complete(const error_code& error) {
        if (done_)
            return;
        done_ = true;
        // The handler is moved out before the call, so the op does not keep its captures
        // afterwards.
        auto handler = std::move(handler_);
        handler(error);
    }

    boost::weak_ptr<DownloadStream> owner_;
    std::string url_;
    const std::string firstUrl_;
    std::size_t redirects_ = 0;
    ErrorHandler handler_;
    bool done_ = false;
};

DownloadStream::DownloadStream(asio::io_context& io) : io_(io) {}

DownloadStream::~DownloadStream() = default;

// The stream is always held in a boost::shared_ptr, which open needs for shared_from_this.
boost::shared_ptr<DownloadStream> DownloadStream::create(asio::io_context& io) {
    return boost::make_shared<MakeSharedHelper<DownloadStream>>(io);
}

// Throws std::logic_error for a reserved name; the boolean overload stores "true" or "false" and
// the number overload decimal text.
void DownloadStream::setOption(const std::string& name, const std::string& value) {
    checkOption(name);
    options_.put(name, value);
}

void DownloadStream::setOption(const std::string& name, bool value) { setOption(name, std::string(value ? "true" : "false")); }

void DownloadStream::setOption(const std::string& name, unsigned long value) { setOption(name, std::to_string(value)); }

// Unlike setOption, adds another value under the same name instead of replacing it.
void DownloadStream::addOption(const std::string& name, const std::string& value) {
    checkOption(name);
    options_.add(name, value);
}

void DownloadStream::removeOption(const std::string& name) {
    checkOption(name);
    options_.erase(name);
}

// A dot would split the name in the option path "additional.<name>".
void DownloadStream::addHeader(const std::string& name, const std::string& value) {
    if (name.find('.') != std::string::npos)
        throw std::logic_error("header name shouldn't contain dots");
    if (isReservedHeader(name))
        throw std::logic_error("unexpected header " + name);
    addOption("additional." + name, value);
    // givenHeaders_ keeps the caller's headers so open and each redirect can rebuild the header
    // options from them.
    givenHeaders_.emplace_back(name, value);
}

void DownloadStream::setRedirectHandler(RedirectHandler handler) { redirectHandler_ = std::move(handler); }

void DownloadStream::setUrl(const std::string& url) { (void)putUrl(url); }

DownloadStream::UrlParts DownloadStream::putUrl(const std::string& url) {
    UrlParts parts;
    if (auto parsed = boost::urls::parse_uri(url)) {
        parts.scheme = std::string(parsed->scheme());
        parts.host = hostText(*parsed);
        parts.service = parsed->has_port() && !parsed->port().empty() ? std::string(parsed->port()) : parts.scheme;
        parts.target = std::string(parsed->encoded_path());
        if (parsed->has_query() && !parsed->encoded_query().empty())
            parts.target += "?" + std::string(parsed->encoded_query());
    }
    // A URL that does not parse leaves every part empty except the target, which becomes "/".
    if (parts.target.empty())
        parts.target = "/";
    options_.put("scheme", parts.scheme);
    // An empty host removes the option instead of storing an empty value.
    if (parts.host.empty())
        options_.erase("host");
    else
        options_.put("host", parts.host);
    options_.put("service", parts.service);
    options_.put("target", parts.target);
    options_.put("original_url", url);
    return parts;
}

// Each open starts from the caller's own headers again, discarding header changes a previous
// redirect made.
void DownloadStream::open(const std::string& url, ErrorHandler handler) {
    closed_ = false;
    leftOrigin_ = false;
    HttpHeaders headers = givenHeaders_;
    joinCookieFields(headers);
    replaceRequestHeaders(headers);
    // The op holds itself through its handlers, so nothing else has to keep it.
    std::make_shared<OpenOp>(shared_from_this(), url, std::move(handler))->openHop();
}

// Returns false for an unknown scheme; otherwise exactly one of http_ and file_ is set afterwards.
bool DownloadStream::openTarget(const std::string& url, const std::string& scheme) {
    // A transport still open is closed synchronously before a new one replaces it; a failed close
    // is only logged.
    if (isOpen()) {
        warn(log::format_message("expected closed stream, original = %1%, new = %2%",
                                 options_.get<std::string>("original_url", "(undefined)"), url));
        const error_code error = close();
        if (error)
            warn(log::format_message("close error, ec = %1%:%2%", error.category().name(), error.value()));
    }
    if (scheme == "file") {
        http_.reset();
        file_ = boost::make_shared<detail::FileStream>(io_);
    } else if (scheme == "http") {
        file_.reset();
        http_ = detail::HttpStream::create(io_, options_);
    } else if (scheme == "https") {
        file_.reset();
        http_ = detail::HttpSStream::create(io_, options_);
    } else {
        return false;
    }
    return true;
}

// Returns true only when the redirect is followed, after writing the next hop's method, body and
// headers to options_ and its URL to `url`.
bool DownloadStream::handleResponse(std::string& url, const std::string& firstUrl, std::size_t redirects) {
    RedirectInput input;
    // With no status, 0 is used, which is not a 3xx and ends the hops.
    input.status = http_->result().value_or(0);
    // Any other status ends the hops whatever the options say: spare their lookups.
    if (input.status / 100 != 3)
        return false;
    // The request's method is read from the options, with GET when none is set.
    input.method = static_cast<bhttp::verb>(
        detail::readIntegerOption(options_, "method").value_or(static_cast<long long>(bhttp::verb::get)));
    const HttpHeaders response = http_->responseHeaders();
    if (const auto location = findHeader(response, "Location"); location != response.end())
        input.location = location->second;
    input.currentUrl = url;
    input.firstUrl = firstUrl;
    input.redirects = redirects;
    // Without a "max_redirects" option, nextHop receives 0 as the limit.
    input.maxRedirects = detail::readIntegerOption(options_, "max_redirects").value_or(0);
    input.leftOrigin = leftOrigin_;
    input.headers = givenHeaders_;
    RedirectDecision hop = nextHop(input);
    switch (hop.outcome) {
    case RedirectDecision::Outcome::Follow:
        break;
    case RedirectDecision::Outcome::NoLocation:
        warn(log::format_message("redirect to nowhere from %1%",
                                 options_.get<std::string>("original_url", "(undefined)")));
        return false;
    case RedirectDecision::Outcome::Unusable:
        warn(log::format_message("unusable redirect from %1%", url));
        return false;
    case RedirectDecision::Outcome::Refused:
        warn(log::format_message("refused redirect from %1% to %2%", url, hop.nextUrl));
        return false;
    default:
        return false;
    }
    leftOrigin_ = hop.leftOrigin;
    // The redirect handler, when set, can still stop a redirect that nextHop allowed.
    if (redirectHandler_ && !redirectHandler_(url, hop.nextUrl, hop.headers))
        return false;
    // The method option is only rewritten when nextHop changes it.
    if (hop.method != input.method)
        options_.put("method", std::to_string(static_cast<int>(hop.method)));
    // Unless nextHop keeps the body, the "content" option is removed, so the next hop sends none.
    if (!hop.keepBody)
        options_.erase("content");
    joinCookieFields(hop.headers);
    replaceRequestHeaders(hop.headers);
    url = hop.nextUrl;
    return true;
}

// Through the global logger, without a channel: these are the application's warnings, not part
// of the transport's trace.
void DownloadStream::warn(const std::string& text) const { log::write_trivial(3, text); }

// Maps the last status to an error code: no transport or no status gives owner_dead, 2xx success,
// and any other status, such as 404, an HttpStatus error.
error_code DownloadStream::statusAsErrorCode() const {
    if (!http_ || !http_->result())
        return boost::system::errc::make_error_code(boost::system::errc::owner_dead);
    const unsigned status = *http_->result();
    if (status >= 200 && status <= 299)
        return error_code();
    return make_error_code(static_cast<HttpStatus>(status));
}

// Removes every header option before adding the new ones, so no header from an earlier hop
// remains; add keeps duplicate names.
void DownloadStream::replaceRequestHeaders(const HttpHeaders& headers) {
    options_.erase("additional");
    for (const auto& header : headers)
        options_.add("additional." + header.first, header.second);
}

bool DownloadStream::isOpen() const {
    if (http_)
        return http_->isOpen();
    return file_ && file_->isOpen();
}

error_code DownloadStream::close() {
    // Set first, so an OpenOp between hops ends with operation_aborted even when no transport
    // exists.
    closed_ = true;
    if (http_)
        return http_->closeSocket();
    if (file_) {
        file_->close();
        return error_code();
    }
    // Without any transport there was nothing to close, reported as owner_dead.
    return boost::system::errc::make_error_code(boost::system::errc::owner_dead);
}

void DownloadStream::closeAsync(ErrorHandler handler) {
    if (http_) {
        http_->close(std::move(handler));
    } else if (file_) {
        file_->close();
        asio::post(io_, [handler = std::move(handler)] { handler(error_code()); });
    }
}

// Reads from the current transport; with none, the handler is posted not_connected with 0 bytes.
void DownloadStream::read(asio::mutable_buffer buffer, ReadHandler handler) {
    if (http_)
        return http_->read(buffer, std::move(handler));
    if (file_)
        return file_->read(buffer, handler);
    asio::post(io_, [handler = std::move(handler)] { handler(asio::error::not_connected, 0); });
}

// File transports have no status, so this is empty for file URLs and before any open.
boost::optional<unsigned> DownloadStream::status() const {
    return http_ ? http_->result() : boost::none;
}

HttpHeaders DownloadStream::responseHeaders() const { return http_ ? http_->responseHeaders() : HttpHeaders(); }

std::string DownloadStream::currentUrl() const { return currentUrl_; }

bool DownloadStream::messageComplete() const { return http_ ? http_->messageComplete() : false; }

std::chrono::steady_clock::time_point DownloadStream::lastBodyActivity() const {
    return http_ ? http_->lastBodyActivity() : std::chrono::steady_clock::time_point();
}

}  // namespace http
}  // namespace vantel
