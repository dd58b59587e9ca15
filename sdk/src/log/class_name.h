// Short class labels for log records, from demangled run-time type names.
#pragma once

#include <string>

namespace vantel {
namespace log {

// The last "::" component of `name`, with a template argument list shown as "<...>";
// "" when the name has no "::" before its first "<". Cuts `name` itself at its first "<"
// (the caller keeps the name without template arguments).
[[nodiscard]] std::string ShortClassName(std::string& name);

}  // namespace log
}  // namespace vantel
