/*
 * Checks the error classes in core/errors.h. Their what() texts must survive BOOST_THROW_EXCEPTION
 * and exception_ptr copies. The FFmpeg throw macros must attach the function name, a positive
 * errno and the throw location as boost error_info. The local structs copy the ways component
 * errors set their messages.
 */
#include "core/errors.h"

#include <gtest/gtest.h>

#include <boost/exception/diagnostic_information.hpp>
#include <boost/exception_ptr.hpp>

namespace vantel::errors {
namespace {

// Classes shaped like the component errors that derive from errors::error.
struct fixed_text_error : virtual error {
    // error is a virtual base here, so the message is set in the constructor body through
    // set_message.
    fixed_text_error() { set_message("Invalid audio format"); }
};
struct prefixed_error : error {
    explicit prefixed_error(const std::string& detail) { set_message("muxer : " + detail); }
};
struct prefixed_child : prefixed_error {
    prefixed_child() : prefixed_error("write header error") {}
};
struct nested_media_error : virtual media::error {};

// BOOST_THROW_EXCEPTION throws a copy of e with boost exception info added. Catching it as
// std::exception shows which text is left after that wrapping.
template <typename E>
std::string thrown_text(const E& e) {
    try {
        BOOST_THROW_EXCEPTION(e);
    } catch (const std::exception& caught) {
        return caught.what();
    }
    return {};
}

TEST(Errors, TextsSurviveTheThrow) {
    struct row {
        std::string text;
        std::string expected;
    };
    const row rows[] = {
        {thrown_text(dt_error()), "vantel sdk error"},
        {thrown_text(dt_error("given")), "given"},
        {thrown_text(invalid_pointer()), "invalid pointer"},
        {thrown_text(invalid_operation()), "invalid operation"},
        {thrown_text(invalid_argument()), "invalid argument"},
        {thrown_text(not_implemented()), "not implemented"},
        {thrown_text(unexpected()), "unexpected"},
        {thrown_text(bad_alloc()), "bad alloc"},
        {thrown_text(failure("disk gone")), "disk gone"},
        {thrown_text(media::error()), "vantel media sdk error"},
        {thrown_text(media::error("no audio")), "vantel media sdk error: no audio"},
        // A virtual base is built by the most derived class: the media text does not reach it.
        {thrown_text(nested_media_error()), "vantel sdk error"},
        {thrown_text(fixed_text_error()), "Invalid audio format"},
        {thrown_text(prefixed_error("failed")), "muxer : failed"},
        {thrown_text(prefixed_child()), "muxer : write header error"},
    };
    for (const row& r : rows)
        EXPECT_EQ(r.text, r.expected);
}

TEST(Errors, FfmpegFailureCarriesFunctionPositiveErrnoAndPlace) {
    int line = 0;
    try {
        // The line is recorded one ahead, because the macro on the next line fills throw_line.
        line = __LINE__ + 1;
        // The negative return code -22 is stored as errno 22.
        VANTEL_THROW_FF_CODE(unexpected(), "avformat_write_header", -22);
    } catch (const boost::exception& e) {
        ASSERT_NE(boost::get_error_info<boost::errinfo_errno>(e), nullptr);
        EXPECT_EQ(*boost::get_error_info<boost::errinfo_errno>(e), 22);
        ASSERT_NE(boost::get_error_info<boost::errinfo_api_function>(e), nullptr);
        EXPECT_STREQ(*boost::get_error_info<boost::errinfo_api_function>(e), "avformat_write_header");
        EXPECT_EQ(*boost::get_error_info<boost::throw_line>(e), line);
        EXPECT_NE(std::string(*boost::get_error_info<boost::throw_file>(e)).find("errors_test.cpp"),
                  std::string::npos);
        // The same object seen as std::exception.
        const auto* std_view = dynamic_cast<const std::exception*>(&e);
        ASSERT_NE(std_view, nullptr);
        EXPECT_STREQ(std_view->what(), "unexpected");
        const std::string diagnostic = boost::diagnostic_information(e);
        // The diagnostic text names both the attached function and the std::exception text.
        EXPECT_NE(diagnostic.find("avformat_write_header"), std::string::npos);
        EXPECT_NE(diagnostic.find("std::exception::what: unexpected"), std::string::npos);
        return;
    }
    FAIL() << "nothing thrown";
}

TEST(Errors, CopiesThroughCurrentExceptionKeepTextAndValues) {
    boost::exception_ptr stored;
    try {
        // This macro form attaches only the function name, with no errno.
        VANTEL_THROW_FF(failure("open failed"), "avio_open");
    } catch (...) {
        stored = boost::current_exception();
    }
    try {
        // The rethrown object still matches the concrete type failure and keeps both its text and
        // the attached function.
        boost::rethrow_exception(stored);
    } catch (const failure& e) {
        EXPECT_STREQ(e.what(), "open failed");
        EXPECT_STREQ(*boost::get_error_info<boost::errinfo_api_function>(e), "avio_open");
        return;
    }
    FAIL() << "not caught as failure";
}

}  // namespace
}  // namespace vantel::errors
