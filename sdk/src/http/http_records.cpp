/*
 * Applies the success rule to an error code and a framing flag. Also adapts raw header lists to
 * the record-based HttpSessionEmulator interface, so callers holding only a URL and headers can
 * feed an emulator, or skip it when none is installed.
 */
#include "http/http_records.h"

#include <boost/asio/ssl/error.hpp>

namespace vantel {
namespace http {

bool isSslStreamTruncated(const boost::system::error_code& error) {
    return error == boost::asio::ssl::error::stream_truncated;
}

bool isRequestSuccessful(const boost::system::error_code& error, bool framingComplete) {
    if (!error)
        return true;
    // stream_truncated counts as success only when the framing was complete. Any other error, or a
    // truncation in the middle of the body, is a failure.
    return framingComplete && isSslStreamTruncated(error);
}

bool isRequestSuccessful(const HttpSimpleResponse& response) {
    return isRequestSuccessful(response.error, response.complete);
}

HttpSessionEmulator::~HttpSessionEmulator() = default;

bool HttpSessionEmulator::isEnabled() const {
    return true;
}

void HttpSessionEmulator::onResponse(const std::string& url, const HttpHeaders& headers) {
    HttpSimpleResponse response;
    response.cookies = collectSetCookies(headers);
    response.headers = headers;
    response.url = url;
    processResponse(response);
}

void HttpSessionEmulator::onRequest(const std::string& url, HttpHeaders& headers) {
    HttpSimpleRequest request;
    request.url = url;
    // The record's cookies start empty, so the Cookie field gains only what processRequest adds.
    // The record's headers are never read back.
    processRequest(request);
    headers = composeRequestHeaders(headers, request.cookies);
}

HttpHeaders sessionEmulatorOnRequest(const boost::shared_ptr<HttpSessionEmulator>& emulator, const std::string& url,
                                     HttpHeaders headers) {
    if (emulator)
        emulator->onRequest(url, headers);
    return headers;
}

void sessionEmulatorOnResponse(const boost::shared_ptr<HttpSessionEmulator>& emulator, const std::string& url,
                               const HttpHeaders& headers) {
    if (emulator)
        emulator->onResponse(url, headers);
}

}  // namespace http
}  // namespace vantel
