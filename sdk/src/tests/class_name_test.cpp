/*
 * Checks that log::ShortClassName turns a namespace-qualified class name into a short label and
 * cuts the template arguments off the name it is given. Each case lists the input, the expected
 * label and what the input must look like after the call.
 */
#include "log/class_name.h"

#include <gtest/gtest.h>

namespace vantel {
namespace {

struct short_name_case {
    std::string name;
    std::string label;
    std::string name_after;
};

void PrintTo(const short_name_case& c, std::ostream* out) { *out << c.name; }

class ShortClassNameTest : public testing::TestWithParam<short_name_case> {};

TEST_P(ShortClassNameTest, LabelAndCutName) {
    // A copy is taken because ShortClassName edits its argument in place, and GetParam gives a
    // const reference.
    short_name_case c = GetParam();
    EXPECT_EQ(log::ShortClassName(c.name), c.label);
    // The name is changed only when it has template arguments, and then even when the label is
    // empty: "Holder<Gui::Item>" gives no label but still becomes "Holder".
    EXPECT_EQ(c.name, c.name_after);
}

INSTANTIATE_TEST_SUITE_P(
    Names, ShortClassNameTest,
    testing::Values(
        short_name_case{"Gui::Translator", "Translator", "Gui::Translator"},
        short_name_case{"Update::Net::Installer", "Installer", "Update::Net::Installer"},
        short_name_case{"Base::Holder<int>", "Holder<...>", "Base::Holder"},
        short_name_case{"Base::Holder<std::map<int, std::vector<int> > >", "Holder<...>",
                        "Base::Holder"},
        short_name_case{"Translator", "", "Translator"},
        short_name_case{"Holder<Gui::Item>", "", "Holder"},
        short_name_case{"Gui::", "", "Gui::"},
        short_name_case{"", "", ""}));

}  // namespace
}  // namespace vantel
