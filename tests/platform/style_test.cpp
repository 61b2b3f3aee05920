/*
 * Checks colours_wanted, which decides colouring from three optional environment values and
 * whether output is a terminal. A force value other than "0" turns colour on. Otherwise any
 * no_color value, even an empty one, turns it off, and a clicolor of "0" turns it off. The
 * terminal flag decides the rest.
 */
#include "platform/style.hpp"

#include <gtest/gtest.h>

namespace vexmoor::platform::style {
namespace {

TEST(Style, ColourDecision) {
    using V = std::optional<std::string>;
    const V unset;
    struct Case {
        V force, no_color, clicolor;
        bool terminal;
        bool expected;
    };
    // Fields run force, no_color, clicolor, terminal, then the expected result. A force of "0"
    // behaves like an unset one and leaves the other rules to decide.
    const Case cases[] = {
        {unset, unset, unset, true, true},
        {unset, unset, unset, false, false},
        {unset, unset, V("0"), true, false},
        {unset, unset, V("1"), true, true},
        {unset, unset, V(""), true, true},
        {unset, V("1"), unset, true, false},
        {unset, V(""), unset, true, false},  // set, even empty, turns colour off
        {V("1"), unset, unset, false, true},
        {V(""), unset, unset, false, true},     // forced by any value but "0"
        {V("1"), V("1"), V("0"), false, true},  // force wins over everything
        {V("0"), unset, unset, false, false},
        {V("0"), unset, unset, true, true},
        {V("0"), V("1"), unset, true, false},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        // The index is streamed so a failing row can be found in the table.
        EXPECT_EQ(colours_wanted({c.force, c.no_color, c.clicolor, c.terminal}), c.expected) << "case " << i;
    }
}

}  // namespace
}  // namespace vexmoor::platform::style
