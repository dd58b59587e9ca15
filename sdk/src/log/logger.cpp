/*
 * Defines the out-of-line parts of the boost.log loggers: the constructors that set up the record
 * attributes and the tuple-name helper. Both logger_t variants are instantiated here.
 */
#include "log/logger.h"

#include <boost/core/demangle.hpp>
#include <boost/log/attributes/constant.hpp>

namespace vantel {
namespace log {

std::string tuple_arguments_text(const char* mangled_tuple_name) {
    const std::string name = boost::core::demangle(mangled_tuple_name);
    if (name.empty())
        return name;
    const std::string::size_type open = name.find('<');
    const std::string::size_type start = open == std::string::npos ? 0 : open + 1;
    // Drops the final '>'. Example: "std::tuple<unsigned long>" has '<' at index 10, so the
    // characters from index 11 to size-2 give "unsigned long".
    return name.substr(start, name.size() - 1 - start);
}

}  // namespace log

template <bool SingleThread>
logger_t<SingleThread>::logger_t(const char* channel) {
    source_.add_attribute("Channel", boost::log::attributes::constant<std::string>(channel));
}

template <bool SingleThread>
logger_t<SingleThread>::logger_t(const char* channel, const char* class_name) : logger_t(channel) {
    source_.add_attribute("Class", boost::log::attributes::constant<std::string>(class_name));
}

template <bool SingleThread>
logger_t<SingleThread>::logger_t(const char* channel, const char* class_name, const void* tag)
    : logger_t(channel, class_name) {
    source_.add_attribute("Tag", boost::log::attributes::constant<const void*>(tag));
}

template <bool SingleThread>
logger_t<SingleThread>::~logger_t() = default;

// These match the extern declarations in the header, so the member bodies are compiled once, here.
template class logger_t<false>;
template class logger_t<true>;

}  // namespace vantel
