// The SDK's exception tree. Every SDK failure derives from vantel::errors::dt_error and is
// thrown with BOOST_THROW_EXCEPTION so the throw place travels with it.
#pragma once

#include <exception>
#include <string>

#include <boost/exception/errinfo_api_function.hpp>
#include <boost/exception/errinfo_errno.hpp>
#include <boost/exception/exception.hpp>
#include <boost/exception/info.hpp>
#include <boost/throw_exception.hpp>

namespace vantel {
namespace errors {

// The message rides in the attached values, not in a member: dt_error is a virtual base, so
// boost::wrapexcept (the most derived class of every thrown error) default-constructs it and a
// member would be lost at the throw. Attached values are copied along with the exception.
using errinfo_message = boost::error_info<struct tag_message, std::string>;

// The whole text of the log record a failure was reported with, where that says more than the
// message (a stream number, FFmpeg's code): the record and the exception tell the same.
using errinfo_record = boost::error_info<struct tag_record, std::string>;

class dt_error : public virtual boost::exception, public virtual std::exception {
public:
    dt_error() = default;
    explicit dt_error(const std::string& message);
    ~dt_error() noexcept override;

    // The message of the most derived error; "vantel sdk error" when none was given.
    const char* what() const noexcept override;

protected:
    // For classes whose base error names its own text: the most derived class sets it here.
    void set_message(const std::string& message);
};

#define VANTEL_DECLARE_ERROR(name)              \
    struct name : virtual dt_error {            \
        name();                                 \
    }

VANTEL_DECLARE_ERROR(invalid_pointer);
VANTEL_DECLARE_ERROR(invalid_operation);
VANTEL_DECLARE_ERROR(invalid_argument);
VANTEL_DECLARE_ERROR(not_implemented);
VANTEL_DECLARE_ERROR(unexpected);
VANTEL_DECLARE_ERROR(bad_alloc);

#undef VANTEL_DECLARE_ERROR

struct failure : virtual dt_error {
    explicit failure(const std::string& detail);
};

// Common base of the errors nested in component classes; no text of its own.
struct error : virtual dt_error {};

namespace media {
struct error : virtual dt_error {
    error();
    explicit error(const std::string& detail);
};
}  // namespace media

}  // namespace errors
}  // namespace vantel

// Throws `err` with the failing FFmpeg function's name and, when it returned one, the
// positive error number attached.
#define VANTEL_THROW_FF(err, function) \
    BOOST_THROW_EXCEPTION((err) << ::boost::errinfo_api_function(function))
#define VANTEL_THROW_FF_CODE(err, function, code)                     \
    BOOST_THROW_EXCEPTION((err) << ::boost::errinfo_api_function(function) \
                                << ::boost::errinfo_errno(-(code)))
