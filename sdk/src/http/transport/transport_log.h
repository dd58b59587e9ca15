// Records of the transport, on the "http" channel with the writer's tag (a coroutine, a proxy
// handshake) and its address, so one stream's records can be followed. The downloader writes to
// the SDK's debug log and the download stream to the global logger instead. Internal to the
// transport. Any thread.
#pragma once

#include <string>

#include <boost/beast/http/fields.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/system/error_code.hpp>

namespace vantel {
namespace http {
namespace detail {

// At trace severity: the channel log's level for "http" decides whether it is written.
void logTrace(const char* tag, const void* owner, const std::string& text);
void logWarning(const char* tag, const void* owner, const std::string& text);

// "coro finished with ec = <category>:<value>, <message>" + `details`.
[[nodiscard]] std::string finishedText(const boost::system::error_code& error, const std::string& details);

// The start line and fields as on the wire, with the values of credential and cookie fields
// replaced by "<hidden>".
[[nodiscard]] std::string headerForLog(const boost::beast::http::request_header<>& header);
[[nodiscard]] std::string headerForLog(const boost::beast::http::response_header<>& header);
[[nodiscard]] bool isSecretField(boost::beast::string_view name);

}  // namespace detail
}  // namespace http
}  // namespace vantel
