// The SDK's own process-wide debug log, free of boost.log and Qt: four level loggers that
// write one line per record. Until OpenDebugLog runs, error, warning and info records go to
// std::cout; afterwards into "<directory>/vantel_<UTC start time>.log". Trace records are
// discarded. Every record starts with "[vantel][<level>][<YYYYMMDD_HHMMSS UTC>][<thread>]".
//
// Writing a record:  vantel::debug_error << "[demux] cannot open " << name << "\n";
// The first insertion writes the prefix; the caller ends the line ("\n" or std::endl, which
// also flushes). Safe from any thread: each thread collects its text and hands over whole
// lines, so lines of different threads never interleave. Error records are flushed as each
// line completes, so they survive a crash right after them.
//
// Who writes here: the SDK's media code (file opening and thumbnails, decoders, encoders, the
// muxer, option pass-through), each failure once, where it is known; and the HTTP client's
// downloader, error records only (a TLS retry, a cancelled retry wait, an exception caught in
// its body steps, its event callback or its open). The conversion job, stream copy, the
// download stream and the HTTP transport write boost.log records instead (channel_log.h).
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>

#include <boost/format/format_fwd.hpp>
#include <boost/shared_ptr.hpp>

#include "util/file_utils.h"

namespace vantel {

// One level logger. Both fields are owned elsewhere; `stream` is read and changed only under
// the debug log's lock.
struct DebugLogger {
    std::ostream* stream;
    const char* level;

    // "[vantel][<level>][<UTC time>][<thread>]" into `out`.
    void write_prefix(std::ostream& out) const;
    // End-of-record hook; does nothing.
    void end_record(std::ostream& out) const;
    // One whole record: prefix, the printf-formatted text of any length, "\n".
    void printf(const char* format, ...) const __attribute__((format(printf, 2, 3)));
    // True when records of this logger go nowhere.
    [[nodiscard]] bool is_disabled() const;
};

// An output stream that discards everything.
class CustomLogger : public std::ostream {
public:
    CustomLogger();
    ~CustomLogger() override;

private:
    std::unique_ptr<std::streambuf> sink_;
};

extern CustomLogger null_stream;
extern CustomLogger custom_logger;

extern DebugLogger debug_error;
extern DebugLogger debug_warning;
extern DebugLogger debug_info;
extern DebugLogger debug_trace;

namespace detail {
// The calling thread's record stream, with the prefix of `logger` written into it.
std::ostream& begin_debug_record(const DebugLogger& logger);
}  // namespace detail

template <class T>
std::ostream& operator<<(const DebugLogger& logger, const T& item) {
    std::ostream& out = detail::begin_debug_record(logger);
    out << item;
    logger.end_record(out);
    return out;
}

inline std::ostream& operator<<(const DebugLogger& logger, std::ostream& (*manipulator)(std::ostream&)) {
    std::ostream& out = detail::begin_debug_record(logger);
    manipulator(out);
    logger.end_record(out);
    return out;
}

// Opens (appending, mode 0600) "<directory>/vantel_<UtcTimeString>.log" and points error,
// warning and info at it; the directory is used as given. A file that cannot be opened makes
// those records vanish silently. Call once, on the main thread, before SDK work starts.
void OpenDebugLog(const std::string& directory);
// The path OpenDebugLog built (even when the file could not be opened); "" before.
[[nodiscard]] std::string DebugLogPath();
// Writes out what the file holds of the lines handed over, for a process that ends without
// running destructors. Any thread.
void FlushDebugLog();

// The current UTC time as "%Y%m%d_%H-%M-%SUTC", for example 20261211_15-44-13UTC.
[[nodiscard]] std::string UtcTimeString();
// A thread identifier in lower-case hex without "0x"; "{Not-any-thread}" for 0.
[[nodiscard]] std::string ThreadIdText(std::uintptr_t id);

// A plain line log: each line goes to std::cout and, when the log has a file, to the file,
// which is flushed. Safe from any thread.
class Log {
public:
    // Empty path: no file. Otherwise the file (created 0600) is opened for appending, else
    // for writing; when both fail the log writes to std::cout only.
    [[nodiscard]] static boost::shared_ptr<Log> create(const std::wstring& path);

    explicit Log(FILEPtr file);

    // "<UtcTimeString> (<thread>)  [<level>] " + (" [<channel>] " unless empty) + message.
    void write(int level, const std::string& channel, const std::string& message);
    void write(int level, const std::string& message);
    void write(const std::string& message);  // level 4
    void write(int level, const std::string& channel, const boost::format& message);
    void write(int level, const boost::format& message);
    void write(const boost::format& message);

private:
    const FILEPtr file_;  // may be empty
    std::mutex mutex_;    // held for each whole line
};

}  // namespace vantel
