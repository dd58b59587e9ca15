// Collects the records of boost.log's core while it lives, as "<severity>: <message>" lines.
#pragma once

#include <sstream>
#include <string>

#include <boost/core/null_deleter.hpp>
#include <boost/log/core.hpp>
#include <boost/log/expressions.hpp>
#include <boost/log/sinks/sync_frontend.hpp>
#include <boost/log/sinks/text_ostream_backend.hpp>
#include <boost/log/trivial.hpp>
#include <boost/make_shared.hpp>

namespace vantel {
namespace testing_support {

// Adds a synchronous text sink to the global boost.log core when constructed, and removes it when
// destroyed. Copying is deleted because each object owns one registered sink and the stream the
// sink writes to.
class captured_log {
public:
    captured_log() {
        auto backend = boost::make_shared<boost::log::sinks::text_ostream_backend>();
        // null_deleter is used because stream_ is a member; removing the sink in the destructor
        // keeps the sink from writing to it after it is gone.
        backend->add_stream(boost::shared_ptr<std::ostream>(&stream_, boost::null_deleter()));
        // Flushing after each record lets text() see every record at once.
        backend->auto_flush(true);
        sink_ = boost::make_shared<sink>(backend);
        namespace expr = boost::log::expressions;
        sink_->set_formatter(expr::stream << boost::log::trivial::severity << ": "
                                          << expr::smessage);
        boost::log::core::get()->add_sink(sink_);
    }
    ~captured_log() {
        boost::log::core::get()->remove_sink(sink_);
        sink_->flush();
    }
    captured_log(const captured_log&) = delete;
    captured_log& operator=(const captured_log&) = delete;

    std::string text() {
        // The backend lock is held while the stream is read, so a record written by another thread
        // is never read half done.
        auto locked = sink_->locked_backend();
        return stream_.str();
    }

private:
    using sink = boost::log::sinks::synchronous_sink<boost::log::sinks::text_ostream_backend>;
    std::ostringstream stream_;
    boost::shared_ptr<sink> sink_;
};

}  // namespace testing_support
}  // namespace vantel
