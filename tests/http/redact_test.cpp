/*
 * Tests url_for_message, which masks the password in a URL's user info and cuts URLs longer than
 * 2048 bytes. A cut URL gets a mark that gives its full byte count.
 */
#include "http/redact.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vexmoor::http {
namespace {

TEST(UrlForMessageTest, HidesThePasswordAndCutsPastTwoKibibytesWithAMark) {
    const std::string at_limit = "http://h/" + std::string(2048 - 9, 'a');
    const std::string euro = "\u20ac";
    // The euro sign's three bytes straddle the limit: all of them go.
    const std::string straddling = "http://h/" + std::string(2048 - 10, 'a') + euro + "b";
    struct Case {
        std::string url, shown;
    };
    const std::vector<Case> cases = {
        {"http://ada:pa55word@h/x", "http://ada:***@h/x"},
        {at_limit, at_limit},
        {at_limit + "b", at_limit + "\u2026[cut, 2049 bytes in all]"},
        {straddling, straddling.substr(0, 2047) + "\u2026[cut, 2051 bytes in all]"},
    };
    for (const auto& c : cases) EXPECT_EQ(url_for_message(c.url), c.shown) << c.url.substr(0, 40);
}

}  // namespace
}  // namespace vexmoor::http
