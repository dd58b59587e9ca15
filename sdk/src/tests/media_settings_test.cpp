/*
 * Checks media_settings, a string key-value store made by create() and filled through chained
 * set() calls. The tests cover its printed form, empty values, merging, copies and iterators. They
 * also cover typed reads by get<T>, whose results and throws follow boost::lexical_cast.
 */
#include "media/media_settings.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <sstream>

#include <boost/optional/optional_io.hpp>

namespace vantel {
namespace {

// Renders the settings through their operator<<.
std::string printed(const media_settings& s) {
    std::ostringstream out;
    out << s;
    return out.str();
}

// Entries print as {"key":"value";...} in byte order, so "Zeta" comes before "a", and inner quotes
// are not escaped. The second set of "preset" overwrites the first, and an integer is stored as
// its decimal text.
TEST(MediaSettings, SetChainsOverwritesAndPrintsInByteOrder) {
    media_settings_ptr s = media_settings::create()->set("preset", "mp3")->set("embed-cover", "1");
    s->set("preset", std::string("ogg"))->set("Zeta", "z")->set("a", "1")->set("ab", "say \"hi\"");
    EXPECT_EQ(printed(*s),
              R"({"Zeta":"z";"a":"1";"ab":"say "hi"";"embed-cover":"1";"preset":"ogg"})");
    EXPECT_EQ(printed(*media_settings::create()), "{}");
    EXPECT_EQ(s->set("n", -42)->get("n"), "-42");
}

// The key exists and find gives an engaged empty string. Typed reads treat it like a missing key:
// get<bool> returns the default true, and get<int> without a default throws in both cases.
TEST(MediaSettings, EmptyValueIsPresentButReadsAsAbsent) {
    media_settings_ptr s = media_settings::create()->set("flag", "");
    EXPECT_TRUE(s->has("flag"));
    EXPECT_EQ(s->get("flag"), "");
    EXPECT_EQ(s->find("flag"), std::string());
    EXPECT_FALSE(s->find("other"));
    EXPECT_TRUE(s->get<bool>("flag", true));
    EXPECT_THROW((void)s->get<int>("flag"), boost::bad_lexical_cast);
    EXPECT_THROW((void)s->get<int>("other"), boost::bad_lexical_cast);
    EXPECT_EQ(s->get<int>("other", 7), 7);
}

// merge writes other's entries into base, overwriting "b", and returns base itself; a null
// argument changes nothing. create from a pointer or a reference makes an independent copy, and
// create from null is empty.
TEST(MediaSettings, MergeAndCopies) {
    media_settings_ptr base = media_settings::create()->set("a", "1")->set("b", "2");
    media_settings_ptr other = media_settings::create()->set("b", "x")->set("c", "3");
    media_settings_ptr merged = base->merge(other);
    EXPECT_EQ(merged, base);
    EXPECT_EQ(printed(*base), R"({"a":"1";"b":"x";"c":"3"})");
    EXPECT_EQ(base->merge(media_settings_ptr()), base);
    EXPECT_EQ(printed(*media_settings::create(media_settings_ptr())), "{}");

    media_settings_ptr copy = media_settings::create(base);
    copy->set("a", "changed");
    EXPECT_EQ(base->get("a"), "1");
    EXPECT_EQ(printed(*media_settings::create(*copy)), R"({"a":"changed";"b":"x";"c":"3"})");
}

// Advancing a copied iterator leaves the original where it was; two steps from begin reach end.
TEST(MediaSettings, IteratorCopiesAreIndependent) {
    media_settings_ptr s = media_settings::create()->set("a", "1")->set("b", "2");
    auto it = s->begin();
    auto copy = it;
    ++copy;
    EXPECT_EQ(it->first, "a");
    EXPECT_EQ((*copy).first, "b");
    it = copy;
    EXPECT_TRUE(it == copy);
    ++it;
    EXPECT_TRUE(it == s->end());
    EXPECT_TRUE(copy != s->end());
}

enum class outcome { value, throws };

struct bool_row {
    const char* text;
    outcome result;
    bool value;
};

void PrintTo(const bool_row& row, std::ostream* out) { *out << '"' << row.text << '"'; }

class BoolRead : public testing::TestWithParam<bool_row> {};

// The default is the opposite of the expected value, so falling back to it fails the check.
TEST_P(BoolRead, FollowsLexicalCast) {
    const bool_row& row = GetParam();
    media_settings_ptr s = media_settings::create()->set("k", row.text);
    if (row.result == outcome::throws) {
        EXPECT_THROW((void)s->get<bool>("k", false), boost::bad_lexical_cast);
    } else {
        EXPECT_EQ(s->get<bool>("k", !row.value), row.value);
    }
}

// Only digit strings worth 0 or 1 pass, with an optional sign and leading zeros. Words, other
// numbers and leading spaces throw even though a default is given.
INSTANTIATE_TEST_SUITE_P(Table, BoolRead,
                         testing::Values(bool_row{"1", outcome::value, true},
                                         bool_row{"+1", outcome::value, true},
                                         bool_row{"001", outcome::value, true},
                                         bool_row{"0", outcome::value, false},
                                         bool_row{"-0", outcome::value, false},
                                         bool_row{"000", outcome::value, false},
                                         bool_row{"true", outcome::throws, false},
                                         bool_row{"2", outcome::throws, false},
                                         bool_row{"10", outcome::throws, false},
                                         bool_row{"-1", outcome::throws, false},
                                         bool_row{" 1", outcome::throws, false}));

// Values up to INT_MAX and down to INT_MIN read back exactly, while one past INT_MAX throws.
// Trailing junk or a leading space throws even with a default. "-1" read as unsigned wraps to that
// type's maximum, and an absent key gives its default.
TEST(MediaSettings, IntegerReads) {
    media_settings_ptr s = media_settings::create()
                               ->set("max", "2147483647")
                               ->set("over", "2147483648")
                               ->set("neg", "-2147483648")
                               ->set("minus-one", "-1")
                               ->set("junk", "12a")
                               ->set("space", " 12");
    EXPECT_EQ(s->get<int>("max"), std::numeric_limits<int>::max());
    EXPECT_EQ(s->get<int>("neg"), std::numeric_limits<int>::min());
    EXPECT_THROW((void)s->get<int>("over"), boost::bad_lexical_cast);
    EXPECT_THROW((void)s->get<int>("junk", 0), boost::bad_lexical_cast);
    EXPECT_THROW((void)s->get<int>("space"), boost::bad_lexical_cast);
    EXPECT_EQ(s->get<std::uint64_t>("minus-one"), std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(s->get<std::uint64_t>("absent", std::uint64_t{5}), 5u);
    EXPECT_EQ(s->get<unsigned int>("minus-one"), std::numeric_limits<unsigned int>::max());
}

}  // namespace
}  // namespace vantel
