/*
 * Reduces a demangled type name to its last scope component, cutting template arguments from the
 * caller's string and showing them as "<...>" in the result.
 */
#include "log/class_name.h"

namespace vantel {
namespace log {

std::string ShortClassName(std::string& name) {
    std::string working = name;
    const std::string::size_type template_start = name.find('<');
    if (template_start != std::string::npos) {
        // Example: "a::B<int>" becomes "a::B" here and the result is "B<...>".
        name.resize(template_start);
        working = name + "<...>";
    }
    const std::string::size_type separator = working.rfind("::");
    if (separator == std::string::npos)
        return {};
    return working.substr(separator + 2);
}

}  // namespace log
}  // namespace vantel
