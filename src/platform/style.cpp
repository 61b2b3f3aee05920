#include "platform/style.hpp"

#include "platform/terminal.hpp"

namespace vexmoor::platform::style {

namespace {

bool decide_colours() {
    if (auto force = env_var("CLICOLOR_FORCE"); force && *force != "0") return true;
    if (env_var("NO_COLOR")) return false;
    if (auto clicolor = env_var("CLICOLOR"); clicolor && *clicolor == "0") return false;
    return is_terminal(Stream::Stdout);
}

std::string paint(std::string_view code, std::string_view text) {
    if (!colours_enabled()) return std::string(text);
    std::string out = "\x1b[";
    out += code;
    out += 'm';
    out += text;
    out += "\x1b[0m";
    return out;
}

}  // namespace

bool colours_enabled() {
    static const bool enabled = decide_colours();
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
