#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vexmoor::platform::style {

// Whether coloured text is on: CLICOLOR_FORCE (anything but "0") forces it,
// else NO_COLOR (set at all) turns it off, else standard output must be a
// terminal and CLICOLOR not "0". Standard output decides for standard error
// too. Decided once per process.
bool colours_enabled();

// What the decision looks at.
struct ColourSwitches {
    std::optional<std::string> clicolor_force;
    std::optional<std::string> no_color;
    std::optional<std::string> clicolor;
    bool stdout_is_terminal = false;
};

bool colours_wanted(const ColourSwitches& switches);

// The text between an SGR sequence with `code` and a reset, whatever the
// colour decision says; the callers decide whether to paint.
std::string ansi_wrap(std::string_view code, std::string_view text);

std::string green(std::string_view text);
std::string red(std::string_view text);
std::string yellow(std::string_view text);
std::string blue(std::string_view text);
std::string bold(std::string_view text);

// The three status marks.
std::string check_mark();    // green ✓
std::string cross_mark();    // red ✗
std::string warning_mark();  // yellow ⚠

}  // namespace vexmoor::platform::style
