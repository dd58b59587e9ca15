// Builds a request from an option tree whose target, host, port, method, body and extra
// header fields come from the input, writes it as it goes on the wire and parses the bytes
// back. A build may refuse (std::invalid_argument); a request it builds must read back as one
// request with exactly the fields it was built with: no header, and no second request,
// smuggled in through a name, a value or the target.
#include "http/transport/request_builder.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <boost/asio/buffer.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>

#include "fuzz_support.h"

namespace {

namespace http = boost::beast::http;
using Fields = std::vector<std::pair<std::string, std::string>>;


// A field value as the parser gives it back: without the blanks around it.
std::string trimmed(const std::string& value) {
    const auto first = value.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    return value.substr(first, value.find_last_not_of(" \t") - first + 1);
}

template <typename Message>
Fields fieldsOf(const Message& message) {
    Fields fields;
    for (const auto& f : message)
        fields.emplace_back(std::string(f.name_string()), trimmed(std::string(f.value())));
    return fields;
}

// Fields: target, method, host, service, scheme, content, then name/value pairs.
boost::property_tree::iptree optionsOf(const std::vector<std::string>& in) {
    boost::property_tree::iptree options;
    const auto put = [&](const char* key, std::size_t index) {
        if (index < in.size() && !in[index].empty())
            options.put(key, in[index]);
    };
    put("method", 1);
    put("host", 2);
    put("service", 3);
    put("scheme", 4);
    put("content", 5);
    boost::property_tree::iptree additional;
    for (std::size_t i = 6; i + 1 < in.size(); i += 2)
        additional.push_back({in[i], boost::property_tree::iptree(in[i + 1])});
    if (!additional.empty())
        options.add_child("additional", additional);
    return options;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::string> in = fuzzing::splitFields(data, size, '\0');
    const boost::property_tree::iptree options = optionsOf(in);
    vantel::http::detail::Request request;
    try {
        request = vantel::http::detail::makeRequest(in[0], options, (size & 1) != 0);
    } catch (const std::invalid_argument&) {
        return 0;
    }

    std::ostringstream out;
    out << request;
    const std::string wire = out.str();

    http::request_parser<http::string_body> parser;
    parser.eager(true);
    parser.header_limit(1u << 24);
    parser.body_limit(1u << 24);
    boost::beast::error_code error;
    const std::size_t used = parser.put(boost::asio::buffer(wire), error);
    if (error) {
        std::fprintf(stderr, "parser: %s\nwire: ", error.message().c_str());
        for (const unsigned char c : wire)
            std::fprintf(stderr, c >= 0x20 && c < 0x7f ? "%c" : "\\x%02x", c);
        std::fprintf(stderr, "\n");
    }
    fuzzing::require(!error, "the built request parses");
    fuzzing::require(parser.is_done(), "the built request is complete");
    fuzzing::require(used == wire.size(), "nothing follows the request");

    const auto& parsed = parser.get();
    fuzzing::require(parsed.method_string() == request.method_string(), "same method");
    fuzzing::require(parsed.target() == request.target(), "same target");
    fuzzing::require(fieldsOf(parsed) == fieldsOf(request), "exactly the fields built");
    fuzzing::require(parsed.body().size() == request.body().size(), "same body");
    return 0;
}
