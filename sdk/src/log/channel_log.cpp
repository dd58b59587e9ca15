#include "log/channel_log.h"

#include <condition_variable>
#include <ctime>
#include <deque>
#include <mutex>
#include <unordered_map>
#include <vector>

#include <boost/core/null_deleter.hpp>
#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/filesystem/path.hpp>
#include <boost/format.hpp>
#include <boost/log/attributes/value_extraction.hpp>
#include <boost/log/core.hpp>
#include <boost/log/sinks/async_frontend.hpp>
#include <boost/log/sinks/text_ostream_backend.hpp>
#include <boost/log/sources/record_ostream.hpp>
#include <boost/log/sources/severity_logger.hpp>
#include <boost/log/trivial.hpp>
#include <boost/log/utility/setup/common_attributes.hpp>
#include <boost/thread/shared_mutex.hpp>

#include "log/log_file.h"
#include "log/record_format.h"
#include "util/text_utils.h"
#include "util/time_utils.h"

namespace vantel {
namespace log {
namespace {

namespace bl = boost::log;
using severity_level = bl::trivial::severity_level;

struct channel_registry {
    boost::shared_mutex mutex;
    std::unordered_map<std::string, int> levels;  // guarded by mutex
};

channel_registry& registry() {
    static channel_registry instance;
    return instance;
}

struct file_registry {
    std::mutex mutex;
    std::unordered_map<std::string, std::string> paths;  // guarded by mutex
};

file_registry& files() {
    static file_registry instance;
    return instance;
}

// Unbounded first-in first-out record queue for the asynchronous sinks, on a plain mutex and
// condition variable: boost.log's lock-free queue synchronises inside its shared library, out
// of the thread sanitizer's sight, which then flags every record handed to a feeding thread.
// Logging threads hold the mutex only to append.
class locked_fifo_queue {
protected:
    locked_fifo_queue() = default;
    template <class Args>
    explicit locked_fifo_queue(const Args&) {}

    void enqueue(const bl::record_view& record) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            records_.push_back(record);
        }
        ready_.notify_one();
    }

    bool try_enqueue(const bl::record_view& record) {
        enqueue(record);
        return true;
    }

    bool try_dequeue_ready(bl::record_view& record) { return try_dequeue(record); }

    bool try_dequeue(bl::record_view& record) {
        std::lock_guard<std::mutex> lock(mutex_);
        return pop_locked(record);
    }

    // Blocks until a record arrives or interrupt_dequeue is called (then false).
    bool dequeue_ready(bl::record_view& record) {
        std::unique_lock<std::mutex> lock(mutex_);
        ready_.wait(lock, [this] { return interrupted_ || !records_.empty(); });
        if (interrupted_) {
            interrupted_ = false;
            return false;
        }
        return pop_locked(record);
    }

    void interrupt_dequeue() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            interrupted_ = true;
        }
        ready_.notify_all();
    }

private:
    bool pop_locked(bl::record_view& record) {
        if (records_.empty())
            return false;
        record = std::move(records_.front());
        records_.pop_front();
        return true;
    }

    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<bl::record_view> records_;  // guarded by mutex_
    bool interrupted_ = false;             // guarded by mutex_
};

// An asynchronous sink that, for error and fatal records, waits on the logging thread until
// the record is written and the stream flushed: a crash right after them must not lose them.
class text_sink
    : public bl::sinks::asynchronous_sink<bl::sinks::text_ostream_backend, locked_fifo_queue> {
public:
    using asynchronous_sink::asynchronous_sink;

    void consume(const bl::record_view& record) override {
        // Read before queueing: once queued, the feeding thread may be the record's last owner.
        const auto severity = bl::extract<severity_level>("Severity", record.attribute_values());
        const bool urgent = severity && *severity >= severity_level::error;
        asynchronous_sink::consume(record);
        if (urgent)
            flush();
    }

    bool try_consume(const bl::record_view& record) override {
        consume(record);
        return true;
    }
};

// The sinks this module added, so shutdown can stop their feeding threads.
struct sink_registry {
    std::mutex mutex;
    std::vector<boost::shared_ptr<text_sink>> sinks;  // guarded by mutex
};

sink_registry& own_sinks() {
    static sink_registry instance;
    return instance;
}

// Stops the sinks at exit when the program did not. Made after boost.log's core and name
// repository, so it is destroyed before them: a sink thread never formats a queued record
// against a torn-down repository, and the queue is written out instead of dropped.
void shutdown_at_exit() {
    (void)bl::attribute_name("ThreadID");
    struct guard {
        ~guard() { shutdown(); }
    };
    static guard at_exit;
}

boost::shared_ptr<text_sink> MakeSink(const boost::shared_ptr<std::ostream>& stream,
                                      bool flush_each_record) {
    auto backend = boost::make_shared<bl::sinks::text_ostream_backend>();
    backend->add_stream(stream);
    backend->auto_flush(flush_each_record);
    backend->set_auto_newline_mode(bl::sinks::auto_newline_mode::insert_if_missing);
    auto sink = boost::make_shared<text_sink>(backend);
    sink->set_formatter(&format_record);
    return sink;
}

std::string MakeFilePath(const std::string& directory, const std::string& name) {
    const std::string file_name = name + FormatTime(std::time(nullptr), "_%m_%d_%Y__%H_%M_%S") + ".log";
    return (boost::filesystem::path(FromUtf8(directory)) / FromUtf8(file_name)).string();
}

}  // namespace

void set_channel_level(const std::string& channel, int level) {
    channel_registry& r = registry();
    std::unique_lock<boost::shared_mutex> lock(r.mutex);
    r.levels[channel] = level;
}

bool channel_filter(const boost::optional<int>& severity, const std::string* channel,
                    int default_level) {
    if (!severity)
        return false;
    if (channel) {
        channel_registry& r = registry();
        boost::shared_lock<boost::shared_mutex> lock(r.mutex);
        const auto found = r.levels.find(*channel);
        if (found != r.levels.end())
            return *severity >= found->second;
    }
    return *severity >= default_level;
}

std::string utc_offset_string() {
    static const std::string offset = utc_offset_at(boost::posix_time::microsec_clock::local_time());
    return offset;
}

void init_channel_log(const std::string& directory, const std::string& name, int default_level) {
    const boost::shared_ptr<bl::core> core = bl::core::get();
    bl::add_common_attributes();
    (void)utc_offset_string();

    const std::string path = MakeFilePath(directory, name);
    {
        file_registry& f = files();
        std::lock_guard<std::mutex> lock(f.mutex);
        f.paths[name] = path;
    }

    auto file_sink = MakeSink(OpenLogStream(path), true);
    auto out_sink = MakeSink(boost::shared_ptr<std::ostream>(&std::cout, boost::null_deleter()), false);
    out_sink->set_filter([](const bl::attribute_value_set& values) {
        const auto severity = bl::extract<severity_level>("Severity", values);
        return severity && *severity < severity_level::warning;
    });
    auto err_sink = MakeSink(boost::shared_ptr<std::ostream>(&std::cerr, boost::null_deleter()), false);
    err_sink->set_filter([](const bl::attribute_value_set& values) {
        const auto severity = bl::extract<severity_level>("Severity", values);
        return severity && *severity >= severity_level::warning;
    });
    core->add_sink(file_sink);
    core->add_sink(out_sink);
    core->add_sink(err_sink);
    {
        sink_registry& s = own_sinks();
        std::lock_guard<std::mutex> lock(s.mutex);
        s.sinks.insert(s.sinks.end(), {file_sink, out_sink, err_sink});
    }
    shutdown_at_exit();

    core->set_filter([default_level](const bl::attribute_value_set& values) {
        boost::optional<int> severity;
        if (const auto level = bl::extract<severity_level>("Severity", values))
            severity = static_cast<int>(*level);
        const auto channel = bl::extract<std::string>("Channel", values);
        return channel_filter(severity, channel ? &*channel : nullptr, default_level);
    });
}

std::string channel_file_path(const std::string& name) {
    file_registry& f = files();
    std::lock_guard<std::mutex> lock(f.mutex);
    const auto found = f.paths.find(name);
    return found == f.paths.end() ? std::string() : found->second;
}

void shutdown() {
    const boost::shared_ptr<bl::core> core = bl::core::get();
    core->set_logging_enabled(false);
    core->flush();
    std::vector<boost::shared_ptr<text_sink>> sinks;
    {
        sink_registry& s = own_sinks();
        std::lock_guard<std::mutex> lock(s.mutex);
        sinks.swap(s.sinks);
    }
    for (const auto& sink : sinks)
        sink->stop();
    core->remove_all_sinks();
}

void write_trivial(int severity, const std::string& message) {
    if (!bl::core::get()->get_logging_enabled())
        return;
    BOOST_LOG_SEV(bl::trivial::logger::get(), static_cast<severity_level>(severity)) << message;
}

void write_trivial(int severity, const boost::format& message) {
    write_trivial(severity, message.str());
}

void log_format(const boost::format& message) {
    BOOST_LOG_TRIVIAL(info) << message.str();
}

void log_format(int severity, const boost::format& message) {
    BOOST_LOG_SEV(bl::trivial::logger::get(), static_cast<severity_level>(severity)) << message.str();
}

}  // namespace log
}  // namespace vantel
