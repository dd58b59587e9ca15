// The process's structured log on boost.log: one log file plus the console, fed through
// asynchronous sinks, with a minimum severity per channel.
//
// Records carry these attributes (by name): "Severity" (boost::log::trivial::severity_level),
// "Channel" and "Class" (std::string) and "Tag" (const void*, the owning object), plus the
// common "TimeStamp" and "ThreadID". Severities are the trivial levels 0 "trace" to 5 "fatal".
// A record line reads:
//   HH:MM:SS.ffffff +HHMM (0x<16 hex digits>) [severity] [channel] [class_0x<owner>] message
// where the channel part appears only when the record has a channel, the class part only
// when it has a class, and the owner only when it also has a tag. Every "\r\n" of the message
// becomes "\n", and each line ends with one "\n". The offset is that of the record's own local
// time, so it follows daylight-saving changes.
//
// Destinations: the file takes every record that passes the level test; standard output
// takes those below warning, standard error warning and above. Records of error and fatal
// severity are written out and flushed before the logging call returns, so a crash right
// after them does not lose them (the cost falls on those rare records only).
//
// Calling order: set_channel_level (any time), init_channel_log once, then shutdown last, on
// the main thread, after which no thread should log.
#pragma once

#include <string>

#include <boost/format/format_fwd.hpp>
#include <boost/optional/optional.hpp>

namespace vantel {
namespace log {

// Minimum severity for `channel` (exact, case-sensitive name); replaces an earlier level.
// Safe from any thread; takes effect for the next record.
void set_channel_level(const std::string& channel, int level);

// Adds the common attributes, the file sink (`directory`/`name` + local start time as
// "_%m_%d_%Y__%H_%M_%S" + ".log", appended to and created 0600), the two console sinks and
// the level test with `default_level` for channels without a level of their own and records
// without a channel. A file that cannot be opened silently drops its records; the console
// keeps working. Throws what boost.log throws (for example when a sink thread cannot start).
// Each call adds a further set of sinks: call it once. A program that ends without shutdown
// gets one at exit.
void init_channel_log(const std::string& directory, const std::string& name, int default_level);

// The file path init_channel_log chose for `name`; "" when there is none. Any thread.
[[nodiscard]] std::string channel_file_path(const std::string& name);

// Switches logging off, writes out and flushes every queued record, then stops and removes
// the sinks. Later records are discarded.
void shutdown();

// The level test: a record without severity fails; a record whose channel has a level of its
// own needs that level, any other the default. `channel` is null when the record has none.
[[nodiscard]] bool channel_filter(const boost::optional<int>& severity, const std::string* channel,
                                  int default_level);

// The local offset from UTC as a sign and four digits ("+0100"), computed on the first call
// and then fixed.
[[nodiscard]] std::string utc_offset_string();

// One record without a channel through boost.log's global trivial logger; nothing happens
// while logging is switched off.
void write_trivial(int severity, const std::string& message);
void write_trivial(int severity, const boost::format& message);

// The formatted text as one record without a channel, at info or at `severity`.
void log_format(const boost::format& message);
void log_format(int severity, const boost::format& message);

}  // namespace log
}  // namespace vantel
