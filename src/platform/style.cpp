/*
 * Decides once whether to colour output and wraps text in SGR escapes. The named colour helpers go
 * through paint, which checks the cached decision from colours_enabled, while ansi_wrap always
 * wraps for callers that decide for themselves.
 */
#include "platform/style.hpp"

#include "platform/environment.hpp"
#include "platform/terminal.hpp"

namespace vexmoor::platform::style {

namespace {

std::string paint(std::string_view code, std::string_view text) {
    if (!colours_enabled()) return std::string(text);
    return ansi_wrap(code, text);
}

}  // namespace

bool colours_wanted(const ColourSwitches& switches) {
    // CLICOLOR_FORCE with any value but "0" wins even over NO_COLOR; a NO_COLOR set to the empty
    // string still turns colour off.
    if (switches.clicolor_force && *switches.clicolor_force != "0") return true;
    if (switches.no_color) return false;
    if (switches.clicolor && *switches.clicolor == "0") return false;
    return switches.stdout_is_terminal;
}

std::string ansi_wrap(std::string_view code, std::string_view text) {
    std::string out = "\x1b[";
    out += code;
    out += 'm';
    out += text;
    out += "\x1b[0m";
    return out;
}

bool colours_enabled() {
    // The function-local static reads the environment and terminal on the first call only; later
    // changes have no effect.
    static const bool enabled = colours_wanted(
        {env_var("CLICOLOR_FORCE"), env_var("NO_COLOR"), env_var("CLICOLOR"), is_terminal(Stream::Stdout)});
    return enabled;
}

std::string green(std::string_view text) { return paint("32", text); }
std::string red(std::string_view text) { return paint("31", text); }
std::string yellow(std::string_view text) { return paint("33", text); }
std::string blue(std::string_view text) { return paint("34", text); }
std::string bold(std::string_view text) { return paint("1", text); }

std::string check_mark() { return green("✓"); }
std::string cross_mark() { return red("✗"); }
std::string warning_mark() { return yellow("⚠"); }

}  // namespace vexmoor::platform::style
