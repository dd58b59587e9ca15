/*
 * Turns transport events and HTTP headers into log text on the "http" channel. logTrace and
 * logWarning build a logger from the writer's tag and owner and write one record. finishedText
 * adds an error code's category, value and message in front of the caller's details. Both
 * headerForLog overloads rebuild the start line and then share fieldsForLog, which masks the
 * fields isSecretField matches.
 */
#include "transport_log.h"

#include <sstream>

#include "http/http_headers.h"
#include "http/http_stream.h"
#include "log/logger.h"

namespace vantel {
namespace http {
namespace {

std::string fieldsForLog(const boost::beast::http::fields& fields) {
    std::string text;
    for (const auto& field : fields) {
        text.append(field.name_string().data(), field.name_string().size());
        text += ": ";
        // Only the value is masked; the name stays, so the record still shows which credential or
        // cookie field was sent.
        if (detail::isSecretField(field.name_string()))
            text += "<hidden>";
        else
            text.append(field.value().data(), field.value().size());
        text += "\r\n";
    }
    return text;
}

}  // namespace

namespace detail {

void logTrace(const char* tag, const void* owner, const std::string& text) {
    logger_t<false> logger("http", tag, owner);
    logger.write(0, text);
}

void logWarning(const char* tag, const void* owner, const std::string& text) {
    logger_t<false> logger("http", tag, owner);
    logger.write(3, text);
}

std::string finishedText(const boost::system::error_code& error, const std::string& details) {
    return log::format_message("coro finished with ec = %1%:%2%, %3%", error.category().name(), error.value(),
                               error.message()) +
           details;
}

bool isSecretField(boost::beast::string_view name) {
    const std::string text(name.data(), name.size());
    return headerNameEquals(text, "Authorization") || headerNameEquals(text, "Proxy-Authorization") ||
           headerNameEquals(text, "Cookie") || headerNameEquals(text, "Set-Cookie");
}

std::string headerForLog(const boost::beast::http::request_header<>& header) {
    std::ostringstream line;
    // Beast keeps the version as major times ten plus minor, so 11 prints as HTTP/1.1 and 10 as
    // HTTP/1.0.
    line << header.method_string() << ' ' << header.target() << " HTTP/" << header.version() / 10 << '.'
         << header.version() % 10 << "\r\n";
    // Each field ends in "\r\n" as on the wire; the channel log turns each into "\n".
    return line.str() + fieldsForLog(header);
}

std::string headerForLog(const boost::beast::http::response_header<>& header) {
    std::ostringstream line;
    line << "HTTP/" << header.version() / 10 << '.' << header.version() % 10 << ' ' << header.result_int() << ' '
         << header.reason() << "\r\n";
    return line.str() + fieldsForLog(header);
}

}  // namespace detail
}  // namespace http
}  // namespace vantel
