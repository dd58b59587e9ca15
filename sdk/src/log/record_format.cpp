/*
 * Lays out a boost.log record as one text line: the time of day with microseconds and the UTC
 * offset, the native thread id, the severity name, the channel, the class with its owner tag, and
 * then the message with CRLF turned into LF. Each part is read from the record's attributes; a
 * missing part is skipped, or its brackets are left empty. The offset comes from timegm and
 * localtime_r rather than mktime.
 */
#include "log/record_format.h"

#include <cinttypes>
#include <cstdio>
#include <ctime>
#include <iomanip>
#include <sstream>

#include <boost/date_time/posix_time/conversion.hpp>
#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/log/attributes/current_thread_id.hpp>
#include <boost/log/attributes/value_extraction.hpp>
#include <boost/log/trivial.hpp>

namespace vantel {
namespace log {
namespace {

namespace bl = boost::log;

std::string OffsetText(long seconds_east) {
    const char sign = seconds_east < 0 ? '-' : '+';
    // UTC offsets stay below a day, so the text is at most "+hhmm".
    const long magnitude = (seconds_east < 0 ? -seconds_east : seconds_east) % 86400;
    char text[32];
    std::snprintf(text, sizeof text, "%c%02ld%02ld", sign, magnitude / 3600, magnitude % 3600 / 60);
    return text;
}

void WriteTimeStamp(const boost::posix_time::ptime& stamp, bl::formatting_ostream& out) {
    const boost::posix_time::time_duration day_time = stamp.time_of_day();
    char text[32];
    // Writes only the time of day, with a trailing space; the offset is written directly after it.
    std::snprintf(text, sizeof text, "%02d:%02d:%02d.%06d ", int(day_time.hours()),
                  int(day_time.minutes()), int(day_time.seconds()),
                  int(day_time.fractional_seconds()));
    out << text;
}

void WriteMessage(const std::string& message, bl::formatting_ostream& out) {
    std::string::size_type start = 0;
    for (std::string::size_type crlf; (crlf = message.find("\r\n", start)) != std::string::npos;
         start = crlf + 1)
        out.write(message.data() + start, crlf - start);
    out.write(message.data() + start, message.size() - start);
}

}  // namespace

std::string utc_offset_at(const boost::posix_time::ptime& local) {
    // Not mktime: it re-reads the zone settings for every call. Read the wall clock as if it
    // were UTC, step back by the offset in force there, and take the offset at that instant.
    std::tm wall = boost::posix_time::to_tm(local);
    const std::time_t as_if_utc = timegm(&wall);
    std::tm resolved{};
    // Any conversion failure falls back to "+0000".
    if (as_if_utc == static_cast<std::time_t>(-1) || !localtime_r(&as_if_utc, &resolved))
        return "+0000";
    // Example: in a zone at +0100, wall time 12:00 read as UTC is an instant one hour late.
    // Subtracting 3600 gives the instant that shows 12:00 locally, and the offset in force there
    // is taken, which can differ from the first guess near a transition.
    const std::time_t instant = as_if_utc - resolved.tm_gmtoff;
    if (!localtime_r(&instant, &resolved))
        return "+0000";
    return OffsetText(resolved.tm_gmtoff);
}

std::string severity_name(int severity) {
    static const char* const names[] = {"trace", "debug", "info", "warning", "error", "fatal"};
    if (severity >= 0 && severity < 6)
        return names[severity];
    // Example: 7 gives "7" and -1 gives "-1".
    return std::to_string(severity);
}

void format_record(const bl::record_view& record, bl::formatting_ostream& out) {
    const auto& values = record.attribute_values();

    const auto stamp = bl::extract<boost::posix_time::ptime>("TimeStamp", values);
    if (stamp && !stamp->is_special()) {
        WriteTimeStamp(*stamp, out);
        out << utc_offset_at(*stamp);
    } else {
        // Without a usable time stamp, only the current offset is written, with no time of day.
        out << utc_offset_at(boost::posix_time::microsec_clock::local_time());
    }

    out << " (";
    if (const auto thread = bl::extract<bl::attributes::current_thread_id::value_type>("ThreadID",
                                                                                        values)) {
        char text[32];
        // Always writes 16 zero-padded hex digits after "0x".
        std::snprintf(text, sizeof text, "0x%016" PRIx64,
                      static_cast<std::uint64_t>(thread->native_id()));
        out << text;
    }
    out << ") [";

    if (const auto severity = bl::extract<bl::trivial::severity_level>("Severity", values))
        out << severity_name(static_cast<int>(*severity));
    out << "] ";

    if (const auto channel = bl::extract<std::string>("Channel", values))
        out << '[' << *channel << "] ";
    if (const auto class_name = bl::extract<std::string>("Class", values)) {
        out << '[' << *class_name;
        // The owner tag is shown only inside a class label, padded with zeros to at least 8
        // characters.
        if (const auto tag = bl::extract<const void*>("Tag", values)) {
            std::ostringstream owner;
            owner << std::setw(8) << std::setfill('0') << *tag;
            out << '_' << owner.str();
        }
        out << "] ";
    }

    if (const auto message = bl::extract<std::string>("Message", values))
        WriteMessage(*message, out);
}

}  // namespace log
}  // namespace vantel
