// The one-line text layout of channel log records (see channel_log.h for the layout).
#pragma once

#include <string>

#include <boost/log/core/record_view.hpp>
#include <boost/log/utility/formatting_ostream.hpp>
#include <boost/date_time/posix_time/ptime.hpp>

namespace vantel {
namespace log {

// Writes `record` as one line without its line end. Safe from any thread.
void format_record(const boost::log::record_view& record, boost::log::formatting_ostream& out);

// The UTC offset in force at the local wall-clock time `local`, as "+HHMM" or "-HHMM".
[[nodiscard]] std::string utc_offset_at(const boost::posix_time::ptime& local);

// "trace" .. "fatal", or the decimal number outside 0 to 5.
[[nodiscard]] std::string severity_name(int severity);

}  // namespace log
}  // namespace vantel
