/*
 * Defines the SDK error constructors: each attaches its fixed text, or a prefix joined to a
 * detail, as an errinfo_message value, and what() reads that value back.
 */
#include "core/errors.h"

#include <boost/exception/get_error_info.hpp>

namespace vantel {
namespace errors {

dt_error::dt_error(const std::string& message) { set_message(message); }

dt_error::~dt_error() noexcept = default;

const char* dt_error::what() const noexcept {
    // The returned pointer refers to the string held in the attached value and stays valid as long
    // as this exception does.
    if (const std::string* message = boost::get_error_info<errinfo_message>(*this))
        return message->c_str();
    return "vantel sdk error";
}

void dt_error::set_message(const std::string& message) { *this << errinfo_message(message); }

invalid_pointer::invalid_pointer() : dt_error("invalid pointer") {}
invalid_operation::invalid_operation() : dt_error("invalid operation") {}
invalid_argument::invalid_argument() : dt_error("invalid argument") {}
not_implemented::not_implemented() : dt_error("not implemented") {}
unexpected::unexpected() : dt_error("unexpected") {}
bad_alloc::bad_alloc() : dt_error("bad alloc") {}

failure::failure(const std::string& detail) : dt_error(detail) {}

media::error::error() : dt_error("vantel media sdk error") {}
// For example, a detail of "x" gives "vantel media sdk error: x".
media::error::error(const std::string& detail) : dt_error("vantel media sdk error: " + detail) {}

}  // namespace errors
}  // namespace vantel
