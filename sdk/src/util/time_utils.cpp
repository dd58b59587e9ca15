/*
 * Formats time points as text and does small calendar arithmetic. Local times break down with
 * localtime_r and UTC ones with gmtime_r, and both feed PutTime, which renders a std::tm through
 * the time_put facet of a fresh stream's locale. Nanosecond inputs are first truncated to whole
 * seconds.
 */
#include "util/time_utils.h"

#include <array>
#include <iterator>
#include <locale>
#include <sstream>

#include <boost/date_time/posix_time/posix_time_types.hpp>

namespace vantel {
namespace {

constexpr std::int64_t kNanosPerSecond = 1000000000;

std::string PutTime(const std::tm& broken_down, const char* pattern) {
    std::ostringstream out;
    const auto& facet = std::use_facet<std::time_put<char>>(out.getloc());
    const char* end = pattern + std::char_traits<char>::length(pattern);
    // time_put takes the pattern as a [begin, end) range, hence the computed end; ' ' is the fill
    // character.
    facet.put(std::ostreambuf_iterator<char>(out), out, ' ', &broken_down, pattern, end);
    return out.str();
}

std::int64_t SecondsSinceEpoch(const boost::posix_time::ptime& time) {
    constexpr std::int64_t kClamp = 9223372036854;
    // Negative infinity clamps to -kClamp, and every other special value, positive infinity and
    // not-a-date-time alike, clamps to +kClamp.
    if (time.is_neg_infinity())
        return -kClamp;
    if (time.is_special())
        return kClamp;
    static const boost::posix_time::ptime epoch(boost::gregorian::date(1970, 1, 1));
    // Dividing microseconds by 1000000 truncates toward zero, so half a second before the epoch
    // gives 0.
    return (time - epoch).total_microseconds() / 1000000;
}

}  // namespace

std::string FormatTime(std::time_t instant, const char* pattern) {
    std::tm broken_down{};
    if (!localtime_r(&instant, &broken_down))
        return {};
    return PutTime(broken_down, pattern);
}

std::string FormatTimeNanoseconds(std::int64_t nanoseconds, const char* pattern) {
    // Integer division truncates toward zero: -1500000000 ns gives -1 s.
    return FormatTime(static_cast<std::time_t>(nanoseconds / kNanosPerSecond), pattern);
}

std::string LocalTimestamp(std::int64_t nanoseconds) {
    return FormatTimeNanoseconds(nanoseconds, "%Y%m%d_%H%M%S");
}

std::string FormatUtcTime(const boost::posix_time::ptime& time, const char* pattern) {
    const std::time_t seconds = static_cast<std::time_t>(SecondsSinceEpoch(time));
    std::tm broken_down{};
    if (!gmtime_r(&seconds, &broken_down))
        return {};
    return PutTime(broken_down, pattern);
}

std::string UtcTimestamp(const boost::posix_time::ptime& time) {
    return FormatUtcTime(time, "%Y%m%d_%H%M%S");
}

std::string CurrentUtcTimestamp() {
    return UtcTimestamp(boost::posix_time::microsec_clock::universal_time());
}

std::time_t StartOfLocalDay(std::time_t instant) {
    std::tm broken_down{};
    if (!localtime_r(&instant, &broken_down))
        return static_cast<std::time_t>(-1);
    broken_down.tm_hour = 0;
    broken_down.tm_min = 0;
    broken_down.tm_sec = 0;
    // The flag from the instant may not hold at midnight of a switch day; let mktime decide.
    broken_down.tm_isdst = -1;
    // mktime returns (time_t)-1 when the time cannot be represented, matching the localtime_r
    // failure value above.
    return std::mktime(&broken_down);
}

std::int64_t ToNanoseconds(int year, int month, int day, int hour, int minute, int second) {
    std::tm broken_down{};
    broken_down.tm_year = year - 1900;
    broken_down.tm_mon = month - 1;
    broken_down.tm_mday = day;
    broken_down.tm_hour = hour;
    broken_down.tm_min = minute;
    broken_down.tm_sec = second;
    // Forcing standard time would put summer dates an hour off.
    broken_down.tm_isdst = -1;
    // mktime normalizes out-of-range fields, so month 13 of one year is January of the next; its
    // failure value -1 comes back as -1000000000.
    return static_cast<std::int64_t>(std::mktime(&broken_down)) * kNanosPerSecond;
}

std::string FormatDuration(std::int64_t nanoseconds) {
    constexpr std::int64_t kHour = 3600 * kNanosPerSecond;
    constexpr std::int64_t kMinute = 60 * kNanosPerSecond;
    const std::int64_t hours = nanoseconds / kHour;
    const std::int64_t minutes = nanoseconds % kHour / kMinute;
    // For 3723 s, hours is 1, 3723 % 3600 = 123 s gives 2 minutes, and 123 % 60 gives 3 seconds,
    // so "1h2m3s". Negative inputs give parts of 0 or below, none printed.
    const std::int64_t seconds = nanoseconds % kHour % kMinute / kNanosPerSecond;
    std::string text;
    if (hours > 0)
        text += std::to_string(hours) + "h";
    if (minutes > 0)
        text += std::to_string(minutes) + "m";
    if (seconds > 0)
        text += std::to_string(seconds) + "s";
    return text;
}

std::string EscapeFileName(std::string name) {
    static const std::array<const char*, 7> reserved = {"CON", "PRN", "NUL", "AUX",
                                                       "COM", "LPT", "CLOCK"};
    std::string upper = name;
    // The reserved check compares an upper-cased copy of the whole name, using the global locale's
    // ctype, so "con" becomes "_con" but "con.txt" is left alone.
    std::use_facet<std::ctype<char>>(std::locale()).toupper(&upper[0], &upper[0] + upper.size());
    for (const char* word : reserved) {
        if (upper == word) {
            name.insert(name.begin(), '_');
            break;
        }
    }
    // Runs after any prefix is added; "a:b/c" becomes "a_b_c".
    for (char& c : name) {
        switch (c) {
            case '\\': case '/': case ':': case '?': case '"': case '<': case '>': case '|':
                c = '_';
                break;
            default:
                break;
        }
    }
    return name;
}

}  // namespace vantel
