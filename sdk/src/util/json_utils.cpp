/*
 * Answers questions about nlohmann::json values, where a present but null value counts as missing,
 * and walks objects and arrays depth first. Both walk overloads recurse the same way: each element
 * goes to the visitor with its key, and its children are visited only when the visitor returns
 * true.
 */
#include "util/json_utils.h"

namespace vantel {
namespace json {

bool find_key(const nlohmann::json& value, const std::string& key) {
    if (!value.is_object())
        return false;
    const auto found = value.find(key);
    return found != value.end() && !found->is_null();
}

bool try_get(const nlohmann::json& value, const nlohmann::json::json_pointer& pointer) {
    try {
        return !value.at(pointer).is_null();
    } catch (const nlohmann::detail::exception&) {
        return false;
    }
}

void walk(const nlohmann::json& value, unsigned depth, const walk_visitor& visitor) {
    // Scalars and empty containers have no children, which ends the recursion; a scalar passed in
    // at the top is never shown to the visitor.
    if (!value.is_structured() || value.empty())
        return;
    const bool is_object = value.is_object();
    for (auto element = value.begin(); element != value.end(); ++element) {
        const std::string key = is_object ? element.key() : std::string();
        if (visitor(key, depth, *element))
            walk(*element, depth + 1, visitor);
    }
}

void walk(const nlohmann::json& value, const flat_walk_visitor& visitor) {
    if (!value.is_structured() || value.empty())
        return;
    const bool is_object = value.is_object();
    for (auto element = value.begin(); element != value.end(); ++element) {
        const std::string key = is_object ? element.key() : std::string();
        if (visitor(key, *element))
            walk(*element, visitor);
    }
}

}  // namespace json
}  // namespace vantel
