// Collects the log records of this process (boost.log) while it lives, one line each:
// "<channel>|<class>|<severity 0-5>|<message>", "-" for an attribute a record lacks.
#pragma once

#include <sstream>
#include <string>

#include <boost/log/attributes/value_extraction.hpp>
#include <boost/log/core.hpp>
#include <boost/log/expressions/message.hpp>
#include <boost/log/sinks/sync_frontend.hpp>
#include <boost/log/sinks/text_ostream_backend.hpp>
#include <boost/log/trivial.hpp>
#include <boost/make_shared.hpp>

namespace vantel {
namespace http {
namespace testing {

// Keeps a synchronous sink registered on the global boost.log core from construction until text()
// or destruction; text() must come before the string is read, since it detaches and flushes the
// sink.
class LogCapture {
public:
    LogCapture() : text_(boost::make_shared<std::ostringstream>()) {
        auto backend = boost::make_shared<boost::log::sinks::text_ostream_backend>();
        backend->add_stream(text_);
        sink_ = boost::make_shared<Sink>(backend);
        // A missing attribute prints "-" and a missing severity prints -1, so every record keeps
        // its four fields.
        sink_->set_formatter([](const boost::log::record_view& record, boost::log::formatting_ostream& out) {
            const auto channel = boost::log::extract<std::string>("Channel", record);
            const auto owner = boost::log::extract<std::string>("Class", record);
            const auto severity = boost::log::extract<boost::log::trivial::severity_level>("Severity", record);
            out << (channel ? *channel : "-") << '|' << (owner ? *owner : "-") << '|'
                << (severity ? static_cast<int>(*severity) : -1) << '|' << record[boost::log::expressions::smessage];
        });
        // The core is process-wide, so records from any thread or logger reach this sink while it
        // is registered.
        boost::log::core::get()->add_sink(sink_);
    }
    // Detaching in the destructor stops records from reaching the stream once the capture is gone.
    ~LogCapture() { boost::log::core::get()->remove_sink(sink_); }

    // Stops collecting and returns what came.
    std::string text() {
        boost::log::core::get()->remove_sink(sink_);
        // Detaching before the flush stops new records arriving, so the returned text is a fixed
        // snapshot.
        sink_->flush();
        return text_->str();
    }

private:
    using Sink = boost::log::sinks::synchronous_sink<boost::log::sinks::text_ostream_backend>;
    boost::shared_ptr<std::ostringstream> text_;
    boost::shared_ptr<Sink> sink_;
};

}  // namespace testing
}  // namespace http
}  // namespace vantel
