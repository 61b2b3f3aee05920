// A `.env` file, then NUL, then a template rendered with the variables read
// from it (and from the process environment, as in a run). Rendering with no
// variables must leave a text as it was.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz_input.hpp"
#include "platform/json.hpp"
#include "request/env.hpp"
#include "request/template.hpp"

namespace {

using vexmoor::request::TemplateRenderer;

// The reader takes a project directory; each fuzzing process makes its own
// in TMPDIR, which scripts/fuzz.sh points at a scratch directory that it
// removes afterwards (libFuzzer may end without running exit handlers).
const std::filesystem::path& project_dir() {
    static const std::filesystem::path dir = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "vexmoor-fuzz-env-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        return std::filesystem::path(pattern);
    }();
    return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto [env_text, template_text] = vexmoor::fuzz::split_at_nul(vexmoor::fuzz::text_of(data, size));
    {
        std::ofstream out(project_dir() / ".env", std::ios::binary | std::ios::trunc);
        out.write(env_text.data(), static_cast<std::streamsize>(env_text.size()));
    }
    const auto variables = vexmoor::request::get_environment_variables(project_dir());
    (void)TemplateRenderer::render_template(template_text, variables);
    const auto unchanged = TemplateRenderer::render_template(template_text, {});
    if (unchanged && *unchanged != template_text)
        vexmoor::fuzz::broken("rendering without variables changed the text");
    if (const auto value = vexmoor::platform::parse_json(template_text)) {
        if (const auto rendered = TemplateRenderer::render_json_template(*value, variables))
            (void)vexmoor::platform::json_text(*rendered);
    }
    return 0;
}
