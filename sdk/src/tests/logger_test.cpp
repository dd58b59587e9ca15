/*
 * Checks the logging helpers. format_message falls back to its pattern, and format_record lays out
 * the lines of logger_t records; the tests also cover wrong-overload reports, severity names and
 * tuple_arguments_text. LoggerTest adds a synchronous text sink, which writes into an
 * ostringstream, to the Boost.Log core before each test and removes it afterwards. text()
 * therefore holds every record logged during the test.
 */
#include "log/logger.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include <boost/asio/ip/tcp.hpp>
#include <boost/core/null_deleter.hpp>
#include <boost/log/core.hpp>
#include <boost/log/sinks/sync_frontend.hpp>
#include <boost/log/sinks/text_ostream_backend.hpp>
#include <boost/log/utility/setup/common_attributes.hpp>

#include "log/record_format.h"

namespace vantel {
namespace {

namespace bl = boost::log;

// With two placeholders, one or three arguments give back the pattern unchanged; so does a
// malformed pattern like a lone "%". Only an exact match is filled in.
TEST(FormatMessage, FallsBackToThePattern) {
    const char* pattern = "bad owner, host = %1%, service = %2%";
    EXPECT_EQ(log::format_message(pattern, "example.org"), pattern);
    EXPECT_EQ(log::format_message(pattern, "example.org", 443),
              "bad owner, host = example.org, service = 443");
    EXPECT_EQ(log::format_message(pattern, "example.org", 443, 'x'), pattern);
    EXPECT_EQ(log::format_message("%1% and %", 1), "%1% and %");
    EXPECT_EQ(log::format_message("plain"), "plain");
}

// Every record of the logging core, formatted as the channel log's file would show it.
class LoggerTest : public testing::Test {
protected:
    void SetUp() override {
        auto backend = boost::make_shared<bl::sinks::text_ostream_backend>();
        // null_deleter keeps the sink from deleting lines_, which the fixture owns.
        backend->add_stream(boost::shared_ptr<std::ostream>(&lines_, boost::null_deleter()));
        sink_ = boost::make_shared<bl::sinks::synchronous_sink<bl::sinks::text_ostream_backend>>(backend);
        sink_->set_formatter(&log::format_record);
        bl::core::get()->add_sink(sink_);
    }
    // The sink must leave the core before lines_ is destroyed with the fixture.
    void TearDown() override { bl::core::get()->remove_sink(sink_); }

    std::string text() const { return lines_.str(); }

    std::ostringstream lines_;
    boost::shared_ptr<bl::sinks::synchronous_sink<bl::sinks::text_ostream_backend>> sink_;
};

// log(2, ...) joins its arguments and is "info"; write(4, ...) is "error" and turns "\r\n" into
// "\n". The owner's address follows the class name after "_", and logger_t<true> with only a
// channel prints no class bracket.
TEST_F(LoggerTest, RecordsNameChannelClassAndOwner) {
    int owner = 0;
    logger_t<false> with_owner("http", "DirectConnect", &owner);
    logger_t<false> without_owner("app_Gui", "Translator");
    logger_t<true> channel_only("update");

    with_owner.warning("connect to %1% failed: %2%", "example.org", "refused");
    without_owner.log(2, "loaded ", 3, " catalogues");
    channel_only.write(4, "line one\r\nline two");

    std::ostringstream address;
    address << static_cast<const void*>(&owner);
    const std::string text = this->text();
    EXPECT_NE(text.find("[warning] [http] [DirectConnect_" + address.str() +
                        "] connect to example.org failed: refused\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("[info] [app_Gui] [Translator] loaded 3 catalogues\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("[error] [update] line one\nline two\n"), std::string::npos) << text;
    EXPECT_EQ(text.find('\r'), std::string::npos);
}

// Each report is fatal. It names the function, then the template argument types in parentheses, or
// "(void)" when there are none. The endpoint type shows in demangled form.
TEST_F(LoggerTest, WrongOverloadNamesTheArgumentTypes) {
    logger_t<false> logger("http", "TunnelConnect", this);
    logger.log_wrong_overload<unsigned long>("TunnelConnectCoro::updateHost");
    logger.log_wrong_overload<const boost::asio::ip::tcp::endpoint&>(
        "DirectConnectCoro::setEndpoints");
    logger.log_wrong_overload("Socks5ConnectCoro::updatePort");

    const std::string text = this->text();
    EXPECT_NE(text.find("[fatal] [http] "), std::string::npos) << text;
    EXPECT_NE(text.find("calling wrong overload TunnelConnectCoro::updateHost(unsigned long)\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("calling wrong overload DirectConnectCoro::setEndpoints("
                        "boost::asio::ip::basic_endpoint<boost::asio::ip::tcp> const&)\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("calling wrong overload Socks5ConnectCoro::updatePort(void)\n"),
              std::string::npos)
        << text;
}

// Level 0 is "trace". The full layout is time with microseconds, zone offset, a 16-hex-digit
// thread id in parentheses, severity, channel, and class_address.
TEST_F(LoggerTest, LineLayout) {
    logger_t<false> logger("http", "ReadCoro", this);
    logger.write(0, "starting coro");
    const std::regex layout(
        R"(^\d{2}:\d{2}:\d{2}\.\d{6} [+-]\d{4} \(0x[0-9a-f]{16}\) \[trace\] \[http\] )"
        R"(\[ReadCoro_0x[0-9a-f]+\] starting coro\n$)");
    // Without common attributes a record has no time stamp or thread: those parts stay empty.
    EXPECT_TRUE(std::regex_search(text(), std::regex(R"(^[+-]\d{4} \(\) \[trace\] )"))) << text();
    // Clearing the stream lets regex_match see only the record written after the common attributes
    // are added.
    lines_.str("");
    bl::add_common_attributes();
    logger.write(0, "starting coro");
    EXPECT_TRUE(std::regex_match(text(), layout)) << text();
}

// Levels 0 to 5 have names; any other level prints as its number.
TEST(RecordFormat, SeverityNames) {
    EXPECT_EQ(log::severity_name(0), "trace");
    EXPECT_EQ(log::severity_name(5), "fatal");
    EXPECT_EQ(log::severity_name(6), "6");
    EXPECT_EQ(log::severity_name(-1), "-1");
}

// For a tuple's typeid name, only the argument list is kept; for the string "plain!", the last
// character is dropped.
TEST(TupleArgumentsText, CutsTheTupleWrapper) {
    EXPECT_EQ(log::tuple_arguments_text(typeid(std::tuple<int, double>).name()), "int, double");
    EXPECT_EQ(log::tuple_arguments_text(typeid(std::tuple<>).name()), "");
    EXPECT_EQ(log::tuple_arguments_text("plain!"), "plain");
}

}  // namespace
}  // namespace vantel
