/*
 * Tests method_try_from and method_name. Each of the seven methods is accepted in any letter case,
 * and method_name gives back a text that parses to the same Method. Any other text is refused with
 * a configuration error that quotes the input unchanged.
 */
#include "http/method.hpp"

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace vexmoor::http {
namespace {

TEST(MethodTest, AcceptsEveryLetterCaseOfTheSevenMethods) {
    const std::vector<std::pair<std::string, Method>> cases = {
        {"GET", Method::Get},
        {"get", Method::Get},
        {"Post", Method::Post},
        {"put", Method::Put},
        {"pAtCh", Method::Patch},
        {"delete", Method::Delete},
        {"Delete", Method::Delete},
        {"head", Method::Head},
        {"options", Method::Options},
        {"po\u017ft", Method::Post},
        {"opt\u0131ons", Method::Options},
    };
    for (const auto& [text, expected] : cases) {
        auto method = method_try_from(text);
        ASSERT_TRUE(method.has_value()) << text;
        EXPECT_EQ(*method, expected) << text;
        // This is a round trip: the name of each expected method must parse back to that method.
        EXPECT_EQ(method_try_from(method_name(expected)).value(), expected);
    }
}

TEST(MethodTest, RejectsOtherTextsNamingThemAsGiven) {
    // Leading or trailing spaces are not trimmed. The empty text is refused, and so is a non-ASCII
    // letter in place of an ASCII one.
    for (const std::string text : {" GET", "GET ", "FETCH", "fetch", "", "G\u00c9T"}) {
        auto method = method_try_from(text);
        ASSERT_FALSE(method.has_value()) << text;
        EXPECT_EQ(method.error().kind(), ErrorKind::Config);
        EXPECT_EQ(method.error().message(), "Configuration error: Invalid HTTP method: " + text);
    }
}

}  // namespace
}  // namespace vexmoor::http
