// A project name, a newline, then a base URL, as given to `init`: the written
// configuration must read back as exactly what was given.
#include <optional>
#include <string>

#include "app/init_templates.hpp"
#include "config/project.hpp"
#include "fuzz_input.hpp"
#include "platform/json.hpp"

namespace {

// The command line refuses arguments that are not UTF-8 text; the JSON writer
// checks exactly that.
bool is_utf8(const std::string& text) {
    try {
        (void)vexmoor::platform::Json(text).dump();
        return true;
    } catch (const vexmoor::platform::Json::type_error&) {
        return false;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using vexmoor::fuzz::broken;
    const std::string input(vexmoor::fuzz::text_of(data, size));
    const auto newline = input.find('\n');
    const std::string name = input.substr(0, newline);
    const std::string url = newline == std::string::npos ? "http://127.0.0.1/" : input.substr(newline + 1);
    if (!is_utf8(name) || !is_utf8(url)) return 0;
    const auto files = vexmoor::app::render_init_files(name, url);
    if (!files) return 0;
    const auto config = vexmoor::config::parse_project_config(files->config);
    if (!config) broken("the starter configuration does not read back");
    if (config->name != name) broken("the name reads back differently");
    if (config->base_url != url) broken("the URL reads back differently");
    return 0;
}
