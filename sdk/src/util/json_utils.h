// Questions about parsed JSON documents: key and pointer lookups that treat null as absent,
// and a depth-first walk over objects and arrays.
#pragma once

#include <string>

#include <boost/function.hpp>
#include <nlohmann/json.hpp>

namespace vantel {
namespace json {

// Return true to walk into the element's own children, false to skip them. `key` is ""
// for array elements.
using walk_visitor = boost::function<bool(const std::string& key, unsigned depth,
                                          const nlohmann::json& value)>;
using flat_walk_visitor = boost::function<bool(const std::string& key, const nlohmann::json& value)>;

// True when `value` is an object holding `key` with a non-null value. Never throws.
[[nodiscard]] bool find_key(const nlohmann::json& value, const std::string& key);

// True when `pointer` resolves in `value` to a non-null value. The library's own lookup
// errors (missing key, index out of range or not a number) give false; others pass through.
[[nodiscard]] bool try_get(const nlohmann::json& value, const nlohmann::json::json_pointer& pointer);

// Visits every element of an object (in key order) or array (by index), depth first,
// starting at `depth`. An empty visitor throws boost::bad_function_call on the first element.
void walk(const nlohmann::json& value, unsigned depth, const walk_visitor& visitor);
void walk(const nlohmann::json& value, const flat_walk_visitor& visitor);

}  // namespace json
}  // namespace vantel
