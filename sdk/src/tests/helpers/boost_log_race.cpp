// Races of ours that Boost.Log calls into: a sink back end and a formatter that touch a value
// the main thread also writes without a lock. Run under ThreadSanitizer with the exemptions the
// log tests use, each must still be reported; only the record's free inside the library is not.
#include <cstring>
#include <iostream>
#include <string>
#include <thread>

#include <boost/log/core.hpp>
#include <boost/log/sinks/basic_sink_backend.hpp>
#include <boost/log/sinks/sync_frontend.hpp>
#include <boost/log/sinks/text_ostream_backend.hpp>
#include <boost/log/sources/logger.hpp>
#include <boost/log/sources/record_ostream.hpp>
#include <boost/log/utility/formatting_ostream.hpp>
#include <boost/make_shared.hpp>
#include <boost/smart_ptr/shared_ptr.hpp>

#include "../tsan_boost_log.h"

namespace {

namespace logging = boost::log;
namespace sinks = boost::log::sinks;

long unsynchronised = 0;

class CountingBackend : public sinks::basic_sink_backend<sinks::concurrent_feeding> {
public:
    __attribute__((noinline)) void consume(const logging::record_view&) { consumeUnsynchronised(); }

private:
    __attribute__((noinline)) static void consumeUnsynchronised() { ++unsynchronised; }
};

__attribute__((noinline)) void formatUnsynchronised(const logging::record_view&,
                                                     logging::formatting_ostream& out) {
    out << ++unsynchronised;
}

void addSink(const std::string& which) {
    if (which == "backend") {
        logging::core::get()->add_sink(boost::make_shared<sinks::synchronous_sink<CountingBackend>>());
        return;
    }
    auto sink = boost::make_shared<sinks::synchronous_sink<sinks::text_ostream_backend>>();
    sink->locked_backend()->add_stream(boost::shared_ptr<std::ostream>(&std::clog, [](std::ostream*) {}));
    sink->set_formatter(&formatUnsynchronised);
    logging::core::get()->add_sink(sink);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string which = argc > 1 ? argv[1] : "";
    if (which != "backend" && which != "formatter") {
        std::cerr << "usage: boost_log_race backend|formatter\n";
        return 2;
    }
    addSink(which);
    std::thread logging([] {
        logging::sources::logger logger;
        BOOST_LOG(logger) << "a record";
    });
    ++unsynchronised;
    logging.join();
    logging::core::get()->remove_all_sinks();
    return 0;
}
