/*
 * Implements the process-wide debug log and the plain line log. A record starts at
 * begin_debug_record, which points the calling thread's line_buffer at a level logger and writes
 * the prefix. The buffer keeps text until a newline or sync, then writes whole lines into that
 * logger's stream under debug_log_mutex. OpenDebugLog opens the new file first, then swaps it in
 * and repoints error, warning and info under the same lock, so a writer sees either the old stream
 * or the new one. Log is separate: it builds each line first and holds its own mutex only while
 * writing to std::cout and its file.
 */
#include "log/debug_log.h"

#include <pthread.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <vector>

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/format.hpp>
#include <boost/iostreams/device/null.hpp>
#include <boost/iostreams/stream_buffer.hpp>
#include <boost/make_shared.hpp>

#include "log/log_file.h"
#include "util/text_utils.h"
#include "util/time_utils.h"

namespace vantel {
namespace {

// Guards the loggers' stream pointers, the open file and every write into the shared streams.
// Constant-initialised, so records written during other units' static initialisation work.
std::mutex debug_log_mutex;

// The path is kept even when the stream failed to open, so DebugLogPath still reports it.
struct DebugLogFile {
    std::string path;
    boost::shared_ptr<std::ofstream> stream;
};

// Holds the open file; at exit it points the loggers away before the file closes, so a late
// record from a thread still running cannot reach a destroyed stream.
struct debug_log_holder {
    std::unique_ptr<DebugLogFile> file;  // guarded by debug_log_mutex

    ~debug_log_holder() {
        std::lock_guard<std::mutex> lock(debug_log_mutex);
        for (DebugLogger* logger : {&debug_error, &debug_warning, &debug_info})
            logger->stream = &null_stream;
    }
} holder;

// Collects one thread's record text and hands whole lines to the logger's stream.
class line_buffer : public std::streambuf {
public:
    // At thread exit, text without a final newline is still handed over; it is flushed only when
    // it is error text.
    ~line_buffer() override { commit(pending_.size(), false); }

    void begin(const DebugLogger& logger) {
        logger_ = &logger;
        // The flag stays set until the pending text is empty, so error text followed by text of
        // another level is still flushed when handed over.
        urgent_ = urgent_ || &logger == &debug_error;
    }

protected:
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof()))
            return traits_type::not_eof(c);
        pending_.push_back(traits_type::to_char_type(c));
        // A line is complete at this character, so everything pending, including it, is handed
        // over.
        if (c == '\n')
            commit(pending_.size(), false);
        return c;
    }

    std::streamsize xsputn(const char* text, std::streamsize count) override {
        pending_.append(text, static_cast<size_t>(count));
        if (std::memchr(text, '\n', static_cast<size_t>(count)))
            commit(pending_.rfind('\n') + 1, false);
        return count;
    }

    // std::endl and std::flush: hand over everything, then flush the stream.
    int sync() override {
        commit(pending_.size(), true);
        return 0;
    }

private:
    void commit(size_t count, bool flush) {
        // Text written before any record began has no logger and stays pending.
        if (!logger_)
            return;
        {
            std::lock_guard<std::mutex> lock(debug_log_mutex);
            std::ostream* stream = logger_->stream;
            // Text for a disabled logger is still erased below, so it does not build up.
            if (stream && stream != &null_stream) {
                stream->write(pending_.data(), static_cast<std::streamsize>(count));
                if (flush || urgent_)
                    stream->flush();
            }
        }
        // The erase needs no lock because each thread has its own buffer.
        pending_.erase(0, count);
        if (pending_.empty())
            urgent_ = false;
    }

    std::string pending_;
    const DebugLogger* logger_ = nullptr;
    bool urgent_ = false;  // error text pending: flush when handing it over
};

struct thread_record_stream {
    line_buffer buffer;
    std::ostream stream{&buffer};
};

thread_record_stream& this_thread_stream() {
    // Each thread gets its own instance, built on first use and destroyed at thread exit, so a
    // record is composed without holding the lock.
    thread_local thread_record_stream record_stream;
    return record_stream;
}

using null_buffer = boost::iostreams::stream_buffer<boost::iostreams::null_sink>;

}  // namespace

// The base is built without a buffer because sink_ does not exist yet while the base constructor
// runs; rdbuf attaches it afterwards. The null device has a 4096-byte buffer.
CustomLogger::CustomLogger()
    : std::ostream(nullptr), sink_(new null_buffer(boost::iostreams::null_sink(), 4096)) {
    rdbuf(sink_.get());
}

// Detaches the buffer before sink_ is destroyed, so the base stream never points at a freed
// buffer.
CustomLogger::~CustomLogger() { rdbuf(nullptr); }

CustomLogger null_stream;
CustomLogger custom_logger;

DebugLogger debug_error{&std::cout, "error"};
DebugLogger debug_warning{&std::cout, "warning"};
DebugLogger debug_info{&std::cout, "info"};
// Nothing in this file repoints trace, so its records are discarded.
DebugLogger debug_trace{&null_stream, "trace"};

std::string ThreadIdText(std::uintptr_t id) {
    if (id == 0)
        return "{Not-any-thread}";
    // Two hex digits per byte plus the terminator, which is 17 bytes on a 64-bit platform.
    // Example: id 0x7f3a gives "7f3a".
    char text[2 * sizeof id + 1];
    std::snprintf(text, sizeof text, "%jx", static_cast<std::uintmax_t>(id));
    return text;
}

std::string UtcTimeString() {
    return FormatUtcTime(boost::posix_time::microsec_clock::universal_time(), "%Y%m%d_%H-%M-%SUTC");
}

void DebugLogger::write_prefix(std::ostream& out) const {
    out << "[vantel][" << level << "][" << CurrentUtcTimestamp() << "]["
        << ThreadIdText(static_cast<std::uintptr_t>(pthread_self())) << "]";
}

void DebugLogger::end_record(std::ostream&) const {}

void DebugLogger::printf(const char* format, ...) const {
    // Thread-local scratch space means short records need no allocation, and a grown buffer is
    // kept for later long records.
    thread_local char fixed[1024];
    thread_local std::vector<char> grown;

    va_list args;
    va_start(args, format);
    va_list retry;
    // vsnprintf consumes its va_list, so a copy is kept for the second pass.
    va_copy(retry, args);
    int length = std::vsnprintf(fixed, sizeof fixed, format, args);
    va_end(args);
    const char* text = fixed;
    // Results longer than 1021 characters are formatted again in a larger buffer. Example: length
    // 3000 exceeds 2045, the limit for 2048 bytes, so the buffer doubles to 4096.
    if (length > static_cast<int>(sizeof fixed) - 3) {
        if (grown.empty())
            grown.resize(2048);
        while (length > static_cast<int>(grown.size()) - 3)
            grown.resize(grown.size() * 2);
        length = std::vsnprintf(grown.data(), grown.size(), format, retry);
        text = grown.data();
    }
    va_end(retry);
    // A formatting error gives a record holding only the prefix and the newline.
    if (length < 0)
        length = 0;

    // The whole record goes through the thread's buffer, so the trailing newline commits it as one
    // line.
    std::ostream& out = detail::begin_debug_record(*this);
    out.write(text, length);
    out.put('\n');
    end_record(out);
}

bool DebugLogger::is_disabled() const {
    std::lock_guard<std::mutex> lock(debug_log_mutex);
    return stream == nullptr || stream == &null_stream;
}

std::ostream& detail::begin_debug_record(const DebugLogger& logger) {
    thread_record_stream& record = this_thread_stream();
    record.buffer.begin(logger);
    logger.write_prefix(record.stream);
    return record.stream;
}

void OpenDebugLog(const std::string& directory) {
    auto file = std::make_unique<DebugLogFile>();
    file->path = directory + "/" + "vantel_" + UtcTimeString() + ".log";
    // The file is opened before the lock is taken, so creating it does not block writers.
    file->stream = OpenLogStream(file->path);
    {
        std::lock_guard<std::mutex> lock(debug_log_mutex);
        // After the swap, `file` holds the previous file, which is destroyed at function exit,
        // outside the lock.
        holder.file.swap(file);
        for (DebugLogger* logger : {&debug_error, &debug_warning, &debug_info})
            logger->stream = holder.file->stream.get();
    }
    // The previous file, if any, closes here, outside the lock.
}

std::string DebugLogPath() {
    std::lock_guard<std::mutex> lock(debug_log_mutex);
    return holder.file ? holder.file->path : std::string();
}

void FlushDebugLog() {
    std::lock_guard<std::mutex> lock(debug_log_mutex);
    if (holder.file && holder.file->stream)
        holder.file->stream->flush();
}

boost::shared_ptr<Log> Log::create(const std::wstring& path) {
    if (path.empty())
        return boost::make_shared<Log>(FILEPtr());
    const std::string utf8 = ToUtf8(path);
    // The file is created with mode 0600 first, so the fopen below finds an existing file instead
    // of creating one with default permissions.
    if (CreateParentDirectories(path))
        CreatePrivateFile(utf8);
    FILEPtr file = OpenFileW(path, "a");
    if (!file.get())
        file = OpenFileW(path, "w");
    // A failed open still yields a Log, which then writes to std::cout only.
    return boost::make_shared<Log>(file.get() ? file : FILEPtr());
}

Log::Log(FILEPtr file) : file_(std::move(file)) {}

void Log::write(int level, const std::string& channel, const std::string& message) {
    // The line is built before locking. Example: level 2, channel "net" and message "hi" give
    // "<time> (<thread>)  [2]  [net] hi", with the double spaces that the concatenation produces.
    std::string line = UtcTimeString() + " (" +
                       ThreadIdText(static_cast<std::uintptr_t>(pthread_self())) + ") " + " [" +
                       std::to_string(level) + "] ";
    if (!channel.empty())
        line += " [" + channel + "] ";
    line += message + "\n";

    // The lock covers both outputs, so this log's lines appear in the same order in std::cout and
    // in the file.
    std::lock_guard<std::mutex> lock(mutex_);
    std::cout << line;
    if (file_) {
        std::fwrite(line.data(), 1, line.size(), file_.get());
        // Flushed after each line, so the file holds every completed line.
        std::fflush(file_.get());
    }
}

void Log::write(int level, const std::string& message) { write(level, std::string(), message); }
// Writes without a level use level 4.
void Log::write(const std::string& message) { write(4, std::string(), message); }
void Log::write(int level, const std::string& channel, const boost::format& message) {
    write(level, channel, message.str());
}
void Log::write(int level, const boost::format& message) { write(level, std::string(), message.str()); }
void Log::write(const boost::format& message) { write(4, std::string(), message.str()); }

}  // namespace vantel
