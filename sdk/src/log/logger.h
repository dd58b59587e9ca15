// Per-object loggers on boost.log: every record carries the logger's channel, and where
// given its class and owning object, so the channel log's level test and layout apply
// (channel_log.h). Also message formatting that never fails.
#pragma once

#include <initializer_list>
#include <string>
#include <tuple>
#include <type_traits>
#include <typeinfo>

#include <boost/format.hpp>
#include <boost/log/sources/record_ostream.hpp>
#include <boost/log/sources/severity_logger.hpp>
#include <boost/log/trivial.hpp>

namespace vantel {
namespace log {

// `pattern` (boost::format: "%1%", "%2%", ...) filled with `args`; the pattern unchanged when
// formatting fails (malformed pattern, argument count not matching). Never throws.
template <class... Args>
[[nodiscard]] std::string format_message(const char* pattern, const Args&... args) {
    try {
        boost::format format(pattern);
        (void)std::initializer_list<int>{((void)(format % args), 0)...};
        return format.str();
    } catch (...) {
        return pattern;
    }
}

// The argument list inside a demangled "std::tuple<...>" name (boost's demangler, the raw
// name when demangling fails): "unsigned long" for std::tuple<unsigned long>.
[[nodiscard]] std::string tuple_arguments_text(const char* mangled_tuple_name);

}  // namespace log

// SingleThread = false: may be used from several threads at once (the logger has its own
// reader-writer lock). SingleThread = true: one thread at a time, no lock.
// Severities are ints 0 (trace) to 5 (fatal). Records rejected by the level test cost no
// formatting. Before init_channel_log, records take boost.log's defaults; after
// log::shutdown they are discarded. Nothing here reports errors to the caller, except that an
// exception thrown while streaming an item drops the record and propagates.
template <bool SingleThread>
class logger_t {
public:
    using severity_level = boost::log::trivial::severity_level;
    using source_type =
        typename std::conditional<SingleThread, boost::log::sources::severity_logger<severity_level>,
                                  boost::log::sources::severity_logger_mt<severity_level>>::type;

    // Each adds "Channel"; with a class, "Class"; with a tag (the owning object), "Tag".
    explicit logger_t(const char* channel);
    logger_t(const char* channel, const char* class_name);
    logger_t(const char* channel, const char* class_name, const void* tag);
    virtual ~logger_t();

    logger_t(const logger_t&) = delete;
    logger_t& operator=(const logger_t&) = delete;

    // One record: `items` streamed in order into its message.
    template <class... Items>
    void log(int severity, const Items&... items) {
        boost::log::record record =
            source_.open_record(boost::log::keywords::severity = static_cast<severity_level>(severity));
        if (!record)
            return;
        boost::log::record_ostream stream(record);
        (void)std::initializer_list<int>{((void)(stream << items), 0)...};
        stream.flush();
        source_.push_record(std::move(record));
    }

    void write(int severity, const std::string& text) { log(severity, text); }

    template <class... Args>
    void trace(const char* pattern, const Args&... args) {
        write(0, log::format_message(pattern, args...));
    }

    template <class... Args>
    void warning(const char* pattern, const Args&... args) {
        write(3, log::format_message(pattern, args...));
    }

    // Fatal record "calling wrong overload <operation>(<Args as written in C++>)".
    template <class... Args>
    void log_wrong_overload(const char* operation) {
        log(5, "calling wrong overload ", operation, "(",
            log::tuple_arguments_text(typeid(std::tuple<Args...>).name()), ")");
    }

    // The same for an operation called without arguments: "...<operation>(void)".
    void log_wrong_overload(const char* operation) {
        log(5, "calling wrong overload ", operation, "(void)");
    }

private:
    source_type source_;
};

extern template class logger_t<false>;
extern template class logger_t<true>;

}  // namespace vantel
