// Times as text: local and UTC calendar times in strftime-style patterns, plus small helpers
// for local days, durations and file names. Every function is safe to call from any thread:
// calendar break-down uses the reentrant C functions, and no function changes global state.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

#include <boost/date_time/posix_time/ptime.hpp>

namespace vantel {

// The local calendar time of `instant` in `pattern` (std::time_put conversions, the global
// locale); "" when the instant cannot be broken down.
[[nodiscard]] std::string FormatTime(std::time_t instant, const char* pattern);
// Nanoseconds since the epoch, truncated toward zero to whole seconds. (Its own name: time_t
// and int64_t are the same type here, so it cannot overload FormatTime.)
[[nodiscard]] std::string FormatTimeNanoseconds(std::int64_t nanoseconds, const char* pattern);
// "%Y%m%d_%H%M%S" in local time.
[[nodiscard]] std::string LocalTimestamp(std::int64_t nanoseconds);

// The UTC calendar time of `time`; special values clamp to the far past or future and give ""
// when that cannot be broken down.
[[nodiscard]] std::string FormatUtcTime(const boost::posix_time::ptime& time, const char* pattern);
// "%Y%m%d_%H%M%S" in UTC.
[[nodiscard]] std::string UtcTimestamp(const boost::posix_time::ptime& time);
// UtcTimestamp of the microsecond clock. Passes on boost.date_time's clock errors.
[[nodiscard]] std::string CurrentUtcTimestamp();

// 00:00:00 local time on the local day of `instant`.
[[nodiscard]] std::time_t StartOfLocalDay(std::time_t instant);
// Nanoseconds since the epoch of a local wall-clock time (month 1 to 12); daylight saving
// time is taken as in force on that date.
[[nodiscard]] std::int64_t ToNanoseconds(int year, int month, int day, int hour, int minute,
                                         int second);
// "1h2m3s": only the non-zero parts; "" below one second and for negative durations.
[[nodiscard]] std::string FormatDuration(std::int64_t nanoseconds);
// Puts "_" before a reserved device name and replaces \ / : ? " < > | by "_".
[[nodiscard]] std::string EscapeFileName(std::string name);

}  // namespace vantel
