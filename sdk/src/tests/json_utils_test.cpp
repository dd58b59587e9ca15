/*
 * Checks json::find_key, json::try_get and json::walk on nlohmann::json documents, using tables of
 * rows and expected lists of visits.
 */
#include "util/json_utils.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

namespace vantel {
namespace {

using value = nlohmann::json;

// Any non-null value counts as present, including false, 0, "" and {}. Keys are case-sensitive,
// and arrays, strings and null documents have no keys.
TEST(JsonUtils, FindKeyTreatsNullAsAbsent) {
    const value doc = value::parse(R"({"n": null, "f": false, "z": 0, "s": "", "o": {}})");
    struct row {
        value doc_value;
        const char* key;
        bool expected;
    };
    const row rows[] = {
        {doc, "n", false}, {doc, "f", true},  {doc, "z", true},   {doc, "s", true},
        {doc, "o", true},  {doc, "x", false}, {doc, "F", false},  {value::array({1}), "0", false},
        {value("n"), "n", false}, {value(), "n", false},
    };
    for (const row& r : rows)
        EXPECT_EQ(json::find_key(r.doc_value, r.key), r.expected) << r.doc_value << " / " << r.key;
}

// The empty pointer means the whole document and fails only on null. Pointers that end on null
// ("/a/1", "/n") fail, and so do an index past the end, "-", a non-numeric index, a missing key
// and a step into a number.
TEST(JsonUtils, TryGetResolvesPointers) {
    const value doc = value::parse(R"({"a": [1, null, {"b": "x"}], "n": null})");
    struct row {
        value doc_value;
        const char* pointer;
        bool expected;
    };
    const row rows[] = {
        {doc, "", true},        {value(), "", false},    {doc, "/a/0", true},
        {doc, "/a/1", false},   {doc, "/a/2/b", true},  {doc, "/a/5", false},
        {doc, "/a/-", false},   {doc, "/a/x", false},   {doc, "/n", false},
        {doc, "/missing", false}, {doc, "/a/0/deeper", false},
    };
    for (const row& r : rows)
        EXPECT_EQ(json::try_get(r.doc_value, value::json_pointer(r.pointer)), r.expected)
            << r.pointer;
}

using call = std::tuple<std::string, unsigned>;

// Records each (key, depth) visit and returns false for the key named by skip.
std::vector<call> WalkCalls(const value& doc, const std::string& skip) {
    std::vector<call> calls;
    json::walk(doc, 0, [&](const std::string& key, unsigned depth, const nlohmann::json&) {
        calls.emplace_back(key, depth);
        return key != skip;
    });
    return calls;
}

// Keys come in nlohmann's sorted order ("a" before "c", though the text lists "c" first), and each
// child comes right after its parent. Array elements get an empty key one level deeper. Returning
// false for "a" skips its child "b", and scalars and empty objects give no visits.
TEST(JsonUtils, WalkIsDepthFirstAndSkipsOnFalse) {
    const value doc = value::parse(R"({"c": [7], "a": {"b": 1}})");
    EXPECT_EQ(WalkCalls(doc, ""),
              (std::vector<call>{{"a", 0}, {"b", 1}, {"c", 0}, {"", 1}}));
    EXPECT_EQ(WalkCalls(doc, "a"), (std::vector<call>{{"a", 0}, {"c", 0}, {"", 1}}));
    EXPECT_TRUE(WalkCalls(value::object(), "").empty());
    EXPECT_TRUE(WalkCalls(value(5), "").empty());

    std::vector<std::string> keys;
    // Without a depth, the visitor sees the same keys in the same order.
    json::walk(doc, [&](const std::string& key, const nlohmann::json&) {
        keys.push_back(key);
        return true;
    });
    EXPECT_EQ(keys, (std::vector<std::string>{"a", "b", "c", ""}));
}

// The empty visitor throws only when there is an element to visit; an empty array never calls it.
TEST(JsonUtils, WalkWithEmptyVisitorThrows) {
    EXPECT_THROW(json::walk(value::array({1}), 0, json::walk_visitor()), boost::bad_function_call);
    EXPECT_NO_THROW(json::walk(value::array(), 0, json::walk_visitor()));
}

}  // namespace
}  // namespace vantel
