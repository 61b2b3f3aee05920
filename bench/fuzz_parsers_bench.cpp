// A throwaway-grade fuzzer for the entry points that read outside input.
// Build with -DVEXMOOR_BENCH=ON (ideally with -DVEXMOOR_SANITIZE=ON) and run:
//
//   fuzz_parsers_bench fuzz TARGET SECONDS [RANDOM_SEED] [SEED_FILE...]
//   fuzz_parsers_bench run TARGET FILE          one input, as a reproducer
//   fuzz_parsers_bench reduce TARGET FILE       shrink a failing input
//
// TARGET is one of: project auth request jsonpath json template env cli init.
// A JSONPath test-suite file named by VEXMOOR_JSONPATH_CTS adds its selectors
// and documents to the seeds. A crash, sanitizer report, uncaught exception,
// broken round trip or input slower than the time limit leaves the input in
// `fuzz-failure-TARGET` in the working directory.
#include <sanitizer/common_interface_defs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "request/env.hpp"
#include "app/init_templates.hpp"
#include "request/template.hpp"
#include "cli/cli.hpp"
#include "config/auth.hpp"
#include "config/project.hpp"
#include "config/request.hpp"
#include "extractors/jsonpath.hpp"
#include "extractors/jsonpath_evaluator.hpp"
#include "extractors/jsonpath_parser.hpp"
#include "platform/json.hpp"

namespace {

using vexmoor::platform::Json;

// What one run of a target tells the mutator: a coarse outcome, so that
// inputs reaching new error messages are kept as seeds.
using Outcome = std::string;

// Prints the broken property and aborts; the SIGABRT handler set by install_handlers then saves
// the current input and exits with status 6, so a failed check is recorded the same way as a
// crash.
[[noreturn]] void broken(const std::string& what) {
    std::cerr << "ORACLE FAILURE: " << what << "\n";
    std::abort();
}

// Error texts with their numbers blanked, so positions do not count as new.
Outcome shape(std::string_view text) {
    std::string out;
    for (char c : text.substr(0, 120)) out.push_back(c >= '0' && c <= '9' ? '#' : c);
    return out;
}

template <typename T>
Outcome outcome_of(const vexmoor::Result<T>& result) {
    // Every success collapses into the single outcome "ok"; only distinct error texts add variety.
    if (result) return "ok";
    return shape(result.error().message());
}

Outcome run_project(const std::string& input) {
    return outcome_of(vexmoor::config::parse_project_config(input));
}

Outcome run_auth(const std::string& input) {
    const auto auth = vexmoor::config::parse_auth_config(input);
    // Reads a value back from a parsed configuration so that the code using the parsed fields runs
    // too; the result itself is discarded.
    if (auth) (void)auth->get_header_value("token");
    return outcome_of(auth);
}

Outcome run_request(const std::string& input) {
    const auto request = vexmoor::config::parse_request_config(input);
    if (request) {
        // Writes the parsed body and each validation value back out as text, so the JSON writer
        // sees whatever the YAML reader built.
        if (request->body) (void)vexmoor::platform::json_text(*request->body);
        for (const auto& rule : request->validate.body)
            if (rule.value) (void)vexmoor::platform::json_text(*rule.value);
    }
    return outcome_of(request);
}

// Filled only by build_documents; run_jsonpath reads pool.front(), so the pool must be built
// before the jsonpath target runs (initial_seeds, run mode and reduce each do this).
std::vector<Json>& documents() {
    static std::vector<Json> pool;
    return pool;
}

// The first document goes through the public entry point; the larger ones
// get a smaller work budget than a real run, so that a query spending its
// whole budget stays quick under the sanitizers, while a step that does
// unbounded work still shows as a slow input.
Outcome run_jsonpath(const std::string& input) {
    // Handed only to select_nodes below; the public extract functions run with their own limit.
    constexpr std::size_t fuzz_budget = 1'000'000;
    const auto& pool = documents();
    const auto value = vexmoor::extractors::extract_value(pool.front(), input);
    if (value) (void)vexmoor::platform::json_text(*value);
    (void)vexmoor::extractors::extract_string(pool.front(), input);
    Outcome outcome = outcome_of(value);
    // Parsed a second time through the lower-level API; when it does not parse, the outcome rests
    // on the public entry point alone.
    const auto query = vexmoor::extractors::jsonpath::parse_query(input);
    if (!query) return outcome;
    for (std::size_t i = 1; i < pool.size(); ++i) {
        const auto nodes = vexmoor::extractors::jsonpath::select_nodes(*query, pool[i], fuzz_budget);
        if (nodes)
            for (const Json* node : *nodes) (void)vexmoor::platform::json_text(*node);
        // Appends one mark per extra document: "|" and the match count capped at 3, or "|x" when
        // selection fails, e.g. "ok|3|0|x", so the outcome tells 0, 1, 2 and 3-or-more matches
        // apart.
        outcome += nodes ? "|" + std::to_string(std::min<std::size_t>(nodes->size(), 3)) : "|x";
    }
    return outcome;
}

// A round-trip check: parse, write, parse the text again, and require equal values and identical
// text; the type name in the outcome keeps one seed for each top-level JSON type.
Outcome run_json(const std::string& input) {
    const auto value = vexmoor::platform::parse_json(input);
    if (!value) return "not json";
    const std::string text = vexmoor::platform::json_text(*value);
    // Equality must be reflexive before it can be trusted for the round-trip comparison below.
    if (!vexmoor::platform::json_equal(*value, *value)) broken("a value differs from itself");
    const auto again = vexmoor::platform::parse_json(text);
    if (!again) broken("json_text wrote unreadable text: " + text);
    if (!vexmoor::platform::json_equal(*value, *again)) broken("round trip changed the value: " + text);
    // Text written from the reparsed value must match the first text, so writing is stable after
    // one pass.
    if (vexmoor::platform::json_text(*again) != text) broken("round trip changed the text: " + text);
    return "ok " + std::string(value->type_name());
}

// Names and values that themselves contain template markers, plus an empty name, so that the
// renderer meets lookups whose results look like further templates.
const vexmoor::request::Variables& template_variables() {
    static const vexmoor::request::Variables variables = {
        {"A", "1"}, {"B", "{{env.A}}"}, {"", "empty"}, {"name", "x{{config.name}}y"}, {"{{env.A}}", "nested"},
    };
    return variables;
}

Outcome run_template(const std::string& input) {
    using vexmoor::request::TemplateRenderer;
    const auto text = TemplateRenderer::render_template(input, template_variables());
    // With no variables at all, a render that succeeds must give back the input byte for byte.
    const auto unchanged = TemplateRenderer::render_template(input, {});
    if (unchanged && *unchanged != input) broken("rendering without variables changed the text");
    // Input that also parses as JSON goes through the JSON renderer with the same variables.
    if (const auto value = vexmoor::platform::parse_json(input)) {
        const auto rendered = TemplateRenderer::render_json_template(*value, template_variables());
        if (rendered) (void)vexmoor::platform::json_text(*rendered);
    }
    return outcome_of(text);
}

Outcome run_env(const std::string& input) {
    // Created once for the process with mkdtemp; every run overwrites the same .env file inside
    // it.
    static const std::filesystem::path dir = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "vexmoor-fuzz-env-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        return std::filesystem::path(pattern);
    }();
    {
        // The inner scope closes the stream, flushing the input to disk before
        // get_environment_variables reads the directory.
        std::ofstream out(dir / ".env", std::ios::binary | std::ios::trunc);
        out << input;
    }
    const auto variables = vexmoor::request::get_environment_variables(dir);
    // Buckets the variable count in steps of 50, capped at 1000: 120 variables give "ok 2", so
    // there are at most 21 ok outcomes.
    return "ok " + std::to_string(std::min<std::size_t>(variables.size(), 1000) / 50);
}

// One argument a line, after the program name.
std::vector<std::string> arguments_of(const std::string& input) {
    // The first entry stands for the program name; each line of the input becomes one argument.
    std::vector<std::string> args{"vexmoor"};
    std::size_t start = 0;
    // Using <= keeps the piece after the last newline even when it is empty: "run\n" yields
    // "vexmoor", "run" and "".
    while (start <= input.size()) {
        const auto end = std::min(input.find('\n', start), input.size());
        args.push_back(input.substr(start, end - start));
        start = end + 1;
    }
    return args;
}

Outcome run_cli(const std::string& input) {
    const auto parsed = vexmoor::cli::parse_args(arguments_of(input));
    // parse_args returns either a ParseExit (help, version or usage error) or a parsed Cli.
    if (const auto* exit = std::get_if<vexmoor::cli::ParseExit>(&parsed)) {
        // A failing exit status must come with an error text.
        if (exit->status != 0 && exit->err.empty()) broken("a usage error without a message");
        const auto newline = exit->err.find('\n');
        // Only the first line of the error text is shaped, so long usage listings do not make
        // every outcome unique.
        return "exit " + std::to_string(exit->status) + " " + shape(exit->err.substr(0, newline));
    }
    // The outcome records which alternative of the command variant was chosen.
    return "command " + std::to_string(std::get<vexmoor::cli::Cli>(parsed).command.index());
}

bool is_utf8(const std::string& text) {
    // The JSON writer refuses anything else.
    try {
        (void)Json(text).dump();
        // Relies on dump throwing Json::type_error for text it refuses; any other exception
        // propagates.
        return true;
    } catch (const Json::type_error&) {
        return false;
    }
}

// A name and URL given to `init` must read back from the written
// configuration as exactly what was given.
Outcome run_init(const std::string& input) {
    const auto newline = input.find('\n');
    const std::string name = input.substr(0, newline);
    const std::string url = newline == std::string::npos ? "http://127.0.0.1/" : input.substr(newline + 1);
    // The command line refuses arguments that are not UTF-8 text.
    if (!is_utf8(name) || !is_utf8(url)) return "not text";
    const auto files = vexmoor::app::render_init_files(name, url);
    // A refusal by render_init_files is an ordinary outcome; only files that were produced must
    // read back.
    if (!files) return outcome_of(files);
    const auto config = vexmoor::config::parse_project_config(files->config);
    // The generated configuration must parse and hold the given name and URL unchanged.
    if (!config) broken("the starter configuration does not read: " + config.error().message());
    if (config->name != name) broken("name read back as " + config->name);
    if (config->base_url != url) broken("URL read back as " + config->base_url);
    return "ok";
}

using Target = std::function<Outcome(const std::string&)>;

// Maps each TARGET name to its runner; main rejects any name not in this map.
const std::map<std::string, Target>& targets() {
    static const std::map<std::string, Target> all = {
        {"project", run_project},   {"auth", run_auth}, {"request", run_request},
        {"jsonpath", run_jsonpath}, {"json", run_json}, {"template", run_template},
        {"env", run_env},           {"cli", run_cli},   {"init", run_init},
    };
    return all;
}

// Words the Mutator inserts (steps 5 and 6); the vectors are static because the Mutator keeps a
// reference to the one returned.
const std::vector<std::string>& dictionary(const std::string& target) {
    // YAML keys used by the project, auth and request files, YAML syntax such as anchors, tags and
    // block scalars, numbers at type limits, odd byte sequences, template markers and rule names.
    static const std::vector<std::string> yaml = {
        "name: ",
        "method: ",
        "endpoint: ",
        "headers:\n  ",
        "query:\n",
        "body:\n  ",
        "auth: ",
        "skip",
        "validate:\n  ",
        "status: ",
        "response_time_ms: ",
        "extract:\n  - ",
        "depends_on: [",
        "path: ",
        "operator: ",
        "value: ",
        "default: ",
        "type: ",
        "login:\n  ",
        "token_path: ",
        "header_prefix: ",
        "expires_in: ",
        "base_url: ",
        "timeout: ",
        "variables:\n  ",
        "&a ",
        "*a",
        "<<: *a",
        "!!str ",
        "!!int ",
        "!!float ",
        "!!binary ",
        "!custom ",
        "%TAG ! tag:x,2000:\n---\n",
        "---\n",
        "...\n",
        "? ",
        ": ",
        "- ",
        "[",
        "]",
        "{",
        "}",
        ",",
        "|\n  ",
        ">-\n  ",
        "'",
        "\"",
        "\\u0000",
        "\\x",
        "\\U0010FFFF",
        "~",
        "null",
        "true",
        "False",
        "0x",
        "0o",
        "0b",
        ".inf",
        "-.inf",
        ".nan",
        "1e999",
        "18446744073709551615",
        "18446744073709551616",
        "-9223372036854775808",
        "-9223372036854775809",
        "65535",
        "65536",
        "1_000",
        "0.",
        "-0",
        "+1",
        "1e",
        "\t",
        "\r\n",
        "\xEF\xBB\xBF",
        "\xC3\xA9",
        "\xFF",
        "# comment\n",
        "{{env.A}}",
        "{{config.x}}",
        "Exists",
        "Equals",
        "GreaterThan",
        "Matches",
        "BearerToken",
        "Jwt",
    };
    // Selector syntax, comparison and logical operators, function names, string escapes, numbers
    // at the edge of exact integers, and regular-expression fragments for match and search.
    static const std::vector<std::string> jsonpath = {
        "$",
        "@",
        ".",
        "..",
        "*",
        "[",
        "]",
        "[?",
        "(",
        ")",
        "'",
        "\"",
        ",",
        ":",
        "::",
        "-1",
        "0",
        "1",
        "9007199254740991",
        "9007199254740992",
        "-9007199254740992",
        "1e308",
        "1.5e-3",
        "==",
        "!=",
        "<",
        "<=",
        ">",
        ">=",
        "&&",
        "||",
        "!",
        "length(",
        "count(",
        "match(",
        "search(",
        "value(",
        "true",
        "false",
        "null",
        "\\u",
        "\\uD800",
        "\\uDC00\\uD800",
        "\\\\",
        "\\'",
        "\xC3\xA9",
        "\xF0\x9F\x98\x80",
        "\xFF",
        " ",
        "\t",
        "@.a",
        "$.a",
        "$..*",
        "[*]",
        "[::-1]",
        "['a','b']",
        ".[",
        "[?@]",
        "[?!@.x]",
        "(.*)",
        "[a-z]+",
        "\\p{L}",
        "(?i)",
        "{2,}",
        "a{1000}",
        "((((",
        "))))",
    };
    // JSON punctuation, numbers at and past the limits of integers and doubles, escapes, odd byte
    // sequences and openers for deep nesting.
    static const std::vector<std::string> json = {
        "[",
        "]",
        "{",
        "}",
        ",",
        ":",
        "\"",
        "\\u",
        "\\uD83D\\uDE00",
        "\\uD800",
        "\\\\",
        "1",
        "-0",
        "0.0",
        "1e308",
        "1e309",
        "-1e-400",
        "4.9e-324",
        "18446744073709551615",
        "18446744073709551616",
        "-9223372036854775808",
        "-9223372036854775809",
        "1.7976931348623157e308",
        "123456789012345678901234567890",
        "true",
        "false",
        "null",
        "\xC3\xA9",
        "\xFF",
        "\xED\xA0\x80",
        " ",
        "\n",
        "\"a\":",
        "[[[[",
        "{\"a\":{\"a\":",
    };
    // Template markers, .env syntax, unusual whitespace and line endings, malformed byte sequences
    // and JSON holding templates; shared by the template, env and init targets.
    static const std::vector<std::string> text = {
        "{{env.",
        "{{config.",
        "}}",
        "{{env.A}}",
        "{{config.A}}",
        "{{env.B}}",
        "{{env.}}",
        "{{config.name}}",
        "{{env.{{env.A}}}}",
        "{",
        "}",
        "=",
        "#",
        " ",
        "\t",
        "\r",
        "\n",
        "\r\n",
        "export ",
        "\"",
        "'",
        "\xC2\x85",
        "\xE2\x80\xA8",
        "\xE3\x80\x80",
        "\xC2\xA0",
        "\xEF\xBB\xBF",
        "\xFF",
        "\xC0\x80",
        "\xED\xA0\x80",
        "\xF4\x90\x80\x80",
        "\x80",
        "\xE2\x80",
        "A=1",
        "=x",
        "==",
        "PATH=",
        "HOME=",
        "{\"a\":\"{{env.A}}\"}",
        "[\"{{config.name}}\"]",
    };
    // Subcommands and flags in short, long and '=' forms; words with a newline turn into more than
    // one argument through arguments_of.
    static const std::vector<std::string> cli = {
        "\n",
        "run",
        "init",
        "auth",
        "validate",
        "update",
        "help",
        "-v",
        "--verbose",
        "-d",
        "--dir",
        "--dir=",
        "-d=",
        "-dX",
        "--name",
        "-n",
        "--name=",
        "--url",
        "-u",
        "--url=",
        "--skip-auth",
        "--parallel",
        "--token-only",
        "--check",
        "-h",
        "--help",
        "-V",
        "--version",
        "--",
        "-",
        "--skip-auth=true",
        "--verbose=false",
        "-vv",
        "-vV",
        "-hV",
        "--verbose=",
        "-n=",
        "x.yaml",
        "\xFF",
        "\xC3\xA9",
        "=",
        "--=",
        "---",
        "-\xC3\xA9",
        "--\xC3\xA9",
        "help\nhelp",
        "run\n--",
        "--dir\n",
        "--version\nrun",
    };
    static const std::vector<std::string> none;
    if (target == "project" || target == "auth" || target == "request") return yaml;
    if (target == "jsonpath") return jsonpath;
    if (target == "json") return json;
    if (target == "template" || target == "env" || target == "init") return text;
    if (target == "cli") return cli;
    // An unknown target gets an empty list, and the Mutator then skips its dictionary steps.
    return none;
}

// Applies one to four random edits to a corpus entry; the seed fixes the sequence of edits, and
// words_ refers to the dictionary for the target.
class Mutator {
public:
    Mutator(std::uint64_t seed, const std::vector<std::string>& words) : random_(seed), words_(words) {}

    std::string mutate(std::string input, const std::vector<std::string>& corpus) {
        // below(4) is 0 to 3, so each mutation makes 1 to 4 steps.
        const int rounds = 1 + static_cast<int>(below(4));
        for (int i = 0; i < rounds; ++i) step(input, corpus);
        // Caps the result at 64 KiB; repeat steps alone can insert a few kilobytes each.
        if (input.size() > max_size) input.resize(max_size);
        return input;
    }

private:
    static constexpr std::size_t max_size = 64 * 1024;

    std::size_t below(std::size_t n) {
        // Uniform in [0, n-1]; n == 0 returns 0, because the distribution would otherwise get an
        // empty range.
        return n == 0 ? 0 : std::uniform_int_distribution<std::size_t>(0, n - 1)(random_);
    }
    // Ranges over 0 to size inclusive, so insertions can land after the last byte.
    std::size_t position(const std::string& s) { return below(s.size() + 1); }

    void step(std::string& s, const std::vector<std::string>& corpus) {
        // Ten equally likely cases; 5 and 6 both insert a dictionary word, making that step twice
        // as likely as the others.
        switch (below(10)) {
            case 0:
                // Flips one random bit of one byte.
                if (!s.empty()) s[below(s.size())] ^= static_cast<char>(1u << below(8));
                break;
            case 1:
                if (!s.empty()) s[below(s.size())] = static_cast<char>(below(256));
                break;
            case 2:
                s.insert(position(s), 1, static_cast<char>(below(256)));
                break;
            case 3:
                if (!s.empty()) {
                    const std::size_t at = below(s.size());
                    // Erases 1 to 16 bytes without passing the end: size 10 and at 7 allow at most
                    // min(3, 16) = 3.
                    s.erase(at, 1 + below(std::min<std::size_t>(s.size() - at, 16)));
                }
                break;
            case 4:
                if (!s.empty()) {
                    const std::size_t at = below(s.size());
                    const std::string chunk =
                        s.substr(at, 1 + below(std::min<std::size_t>(s.size() - at, 32)));
                    s.insert(position(s), chunk);
                }
                break;
            case 5:
            case 6:
                if (!words_.empty()) s.insert(position(s), words_[below(words_.size())]);
                break;
            case 7:
                if (!corpus.empty()) {
                    const std::string& other = corpus[below(corpus.size())];
                    // Splices: the prefix of s up to a random cut, followed by the suffix of a
                    // random corpus entry from another random cut.
                    s = s.substr(0, position(s)) + other.substr(below(other.size() + 1));
                }
                break;
            case 8:
                if (!s.empty()) {
                    // Repeats build deep nesting and long runs.
                    const std::size_t at = below(s.size());
                    const std::string chunk =
                        s.substr(at, 1 + below(std::min<std::size_t>(s.size() - at, 8)));
                    std::string repeated;
                    // Between 2 and 301 copies of a chunk of at most 8 bytes.
                    const std::size_t times = 2 + below(300);
                    for (std::size_t i = 0; i < times; ++i) repeated += chunk;
                    s.insert(at, repeated);
                }
                break;
            default:
                if (!s.empty()) {
                    const std::size_t at = below(s.size());
                    // Swaps the two halves of a window of 1 to 8 bytes; length 5 at 2 swaps bytes
                    // 2–3 with bytes 5–6 and leaves byte 4, and length 1 changes nothing.
                    const std::size_t length = 1 + below(std::min<std::size_t>(s.size() - at, 8));
                    std::swap_ranges(s.begin() + static_cast<std::ptrdiff_t>(at),
                                     s.begin() + static_cast<std::ptrdiff_t>(at + length / 2),
                                     s.begin() + static_cast<std::ptrdiff_t>(at + length - length / 2));
                }
                break;
        }
    }

    std::mt19937_64 random_;
    const std::vector<std::string>& words_;
};

// The input being run, for the handlers that save it when the run dies.
std::string current_target;
// Read by the failure handlers, so it must hold the input before each run starts; current_target
// names the file it is saved in.
std::string current_input;

// Writes the input to fuzz-failure-<target> in the working directory; the message is printed even
// if the file could not be opened.
void save_current_input() {
    const std::string name = "fuzz-failure-" + current_target;
    if (FILE* file = std::fopen(name.c_str(), "wb")) {
        std::fwrite(current_input.data(), 1, current_input.size(), file);
        std::fclose(file);
    }
    std::fprintf(stderr, "input saved to %s (%zu bytes)\n", name.c_str(), current_input.size());
}

// SIGALRM handler: the alarm set before each run fired, so the input is saved and the process ends
// with status 3.
void on_timeout(int) {
    constexpr const char message[] = "TIMEOUT: one input ran past the time limit\n";
    (void)!write(2, message, sizeof message - 1);
    save_current_input();
    _exit(3);
}

// Exit statuses tell failures apart: 3 for a timeout, 4 for an uncaught exception, 6 for an abort;
// fails() treats any of them, or death by a signal, as failure.
void install_handlers() {
#if defined(__SANITIZE_ADDRESS__)
    // Only a sanitizer build has the runtime that reports through this hook.
    __sanitizer_set_death_callback(save_current_input);
#endif
    std::set_terminate([] {
        std::fprintf(stderr, "UNCAUGHT EXCEPTION\n");
        if (auto current = std::current_exception()) {
            try {
                // Rethrowing is the only way to reach the message of the exception that ended the
                // program.
                std::rethrow_exception(current);
            } catch (const std::exception& error) {
                std::fprintf(stderr, "what(): %s\n", error.what());
            } catch (...) {
            }
        }
        save_current_input();
        // _Exit ends at once, without running exit handlers while the program is in a failed
        // state.
        std::_Exit(4);
    });
    std::signal(SIGALRM, on_timeout);
    // Reached by broken() and by any other abort, such as a failed assertion.
    std::signal(SIGABRT, [](int) {
        save_current_input();
        std::_Exit(6);
    });
}

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // A missing or unreadable file gives an empty string.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Selectors and documents of the JSONPath test suite, read where it lies.
void load_jsonpath_suite(std::vector<std::string>& seeds, std::vector<Json>& pool) {
    // Without the variable the suite adds nothing; a file that does not parse, or has no "tests",
    // is also passed over without a message.
    const char* path = std::getenv("VEXMOOR_JSONPATH_CTS");
    if (path == nullptr) return;
    const auto suite = vexmoor::platform::parse_json(read_file(path));
    if (!suite || !suite->contains("tests")) return;
    std::set<std::string> seen;
    std::vector<Json> found;
    for (const Json& test : (*suite)["tests"]) {
        if (test.contains("selector") && test["selector"].is_string())
            seeds.push_back(test["selector"].get<std::string>());
        // Documents are deduplicated by their written text.
        if (test.contains("document") && seen.insert(vexmoor::platform::json_text(test["document"])).second)
            found.push_back(test["document"]);
    }
    // Largest first by text length, so the four kept below are the biggest distinct documents.
    std::sort(found.begin(), found.end(), [](const Json& a, const Json& b) {
        return vexmoor::platform::json_text(a).size() > vexmoor::platform::json_text(b).size();
    });
    for (std::size_t i = 0; i < found.size() && i < 4; ++i) pool.push_back(found[i]);
}

// The pool order matters: the first document is the one the public entry point sees; the others
// run with the reduced budget. Calling this twice would append the documents again.
void build_documents(std::vector<std::string>& seeds) {
    auto& pool = documents();
    // Small, with every JSON type, nested empty containers and an empty key.
    pool.push_back(
        Json::parse(R"({"a":[1,2.5,-3,"x",null,true,{"b":"\u00e9"}],"b":{"c":{"d":[[],{}]}},"":0})"));
    Json deep = Json::array();
    // Each pass wraps the document in one more array, so it ends max_json_depth arrays deep, right
    // at the nesting limit.
    for (std::size_t i = 1; i < vexmoor::platform::max_json_depth; ++i)
        deep = Json::array({deep, Json::object({{"k", i}})});
    pool.push_back(deep);
    Json wide = Json::array();
    // 500 objects {"a": i, "b": "i"} for filters and wildcards over a long array.
    for (int i = 0; i < 500; ++i) wide.push_back(Json::object({{"a", i}, {"b", std::to_string(i)}}));
    pool.push_back(wide);
    load_jsonpath_suite(seeds, pool);
}

std::vector<std::string> initial_seeds(const std::string& target, const std::vector<std::string>& files) {
    std::vector<std::string> seeds;
    // Seed files come first, as bytes.
    for (const auto& file : files) seeds.push_back(read_file(file));
    if (target == "jsonpath") build_documents(seeds);
    // Suite documents become JSON text seeds.
    if (target == "json" && std::getenv("VEXMOOR_JSONPATH_CTS") != nullptr) {
        std::vector<Json> pool;
        std::vector<std::string> ignored;
        load_jsonpath_suite(ignored, pool);
        const auto suite = vexmoor::platform::parse_json(read_file(std::getenv("VEXMOOR_JSONPATH_CTS")));
        if (suite)
            for (const Json& test : (*suite)["tests"])
                if (test.contains("document"))
                    seeds.push_back(vexmoor::platform::json_text(test["document"]));
    }
    if (target == "project" || target == "auth" || target == "request") {
        // Starter files written by init are valid examples for all three YAML targets.
        if (const auto starter = vexmoor::app::render_init_files(std::nullopt, std::nullopt)) {
            seeds.push_back(starter->config);
            seeds.push_back(starter->auth);
            seeds.push_back(starter->example);
        }
    }
    // One argument per line, as arguments_of splits them.
    if (target == "cli")
        seeds = {"run", "init\n--name\nx", "--dir\n.\nrun\na.yaml\nb.yaml", "help\nrun",
                 "auth\n--token-only"};
    if (target == "env") seeds.push_back("A=1\n# c\nB = two words \r\nC=\xC3\xA9\n");
    if (target == "template") seeds.push_back("{{env.A}} {{config.name}} {{env.B}}");
    if (target == "init") seeds.push_back("my api\nhttp://127.0.0.1:8080/v1");
    // The corpus must never be empty: fuzz picks from the range 0 to size-1.
    if (seeds.empty()) seeds.push_back("");
    return seeds;
}

// Runs each seed unmutated, then mutations of random corpus entries until the time is up, keeping
// every input that produces an outcome not seen before.
int fuzz(const std::string& target_name, double seconds, std::uint64_t random_seed,
         const std::vector<std::string>& files) {
    const Target& target = targets().at(target_name);
    std::vector<std::string> corpus = initial_seeds(target_name, files);
    Mutator mutator(random_seed, dictionary(target_name));
    std::set<Outcome> outcomes;
    // A second generator for picking corpus entries, derived from the same seed.
    std::mt19937_64 pick(random_seed ^ 0x9e3779b97f4a7c15ull);
    const auto start = std::chrono::steady_clock::now();
    std::size_t runs = 0;
    double slowest = 0;
    const unsigned time_limit = 10;
    for (;;) {
        const double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (elapsed > seconds) break;
        // While runs is below the corpus size, entries are replayed in order; this covers every
        // seed before mutation begins.
        current_input =
            runs < corpus.size()
                ? corpus[runs]
                : mutator.mutate(
                      corpus[std::uniform_int_distribution<std::size_t>(0, corpus.size() - 1)(pick)], corpus);
        // A run still going after 10 seconds triggers on_timeout, which saves the input and exits.
        alarm(time_limit);
        const auto before = std::chrono::steady_clock::now();
        const Outcome outcome = target(current_input);
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count();
        alarm(0);
        if (took > slowest) {
            slowest = took;
            // Saved only when it is both the slowest input so far and over one second; each new
            // one overwrites fuzz-slow-<target>.
            if (took > 1.0) {
                std::fprintf(stderr, "slow input: %.2f s, %zu bytes\n", took, current_input.size());
                const std::string name = "fuzz-slow-" + target_name;
                std::ofstream(name, std::ios::binary) << current_input;
            }
        }
        // The cap of 20000 bounds corpus memory; outcomes are still recorded past it.
        if (outcomes.insert(outcome).second && corpus.size() < 20000) corpus.push_back(current_input);
        ++runs;
    }
    std::printf("%s: %zu runs in %.0f s, %zu outcomes, corpus %zu, slowest input %.3f s\n",
                target_name.c_str(), runs, seconds, outcomes.size(), corpus.size(), slowest);
    return 0;
}

// Runs one input in a child, so that a crash of the input is only a status.
bool fails(const std::string target_name, const std::string& input) {
    const pid_t child = fork();
    if (child == 0) {
        current_input = input;
        current_target = target_name + "-reduce-child";
        alarm(10);
        (void)targets().at(target_name)(input);
        // _exit skips the exit handlers and stdio flushes the child inherited from the parent.
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // Failure is anything other than a normal exit with status 0: a handler's status, a signal or
    // a sanitizer report.
    return !(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

int reduce(const std::string& target_name, const std::string& file) {
    std::string input = read_file(file);
    if (target_name == "jsonpath") {
        std::vector<std::string> ignored;
        build_documents(ignored);
    }
    if (!fails(target_name, input)) {
        std::fprintf(stderr, "the input does not fail\n");
        return 1;
    }
    // Deletes chunks that halve in size down to one byte; a 10-byte input tries chunks of 5, 2 and
    // 1.
    for (std::size_t chunk = std::max<std::size_t>(input.size() / 2, 1); chunk >= 1; chunk /= 2) {
        bool progress = true;
        while (progress) {
            progress = false;
            // `at` stays put after a successful removal, because the bytes that followed have
            // moved into that place.
            for (std::size_t at = 0; at < input.size();) {
                std::string candidate = input;
                // erase stops at the end of the string, so the last chunk may be shorter.
                candidate.erase(at, chunk);
                if (fails(target_name, candidate)) {
                    input = candidate;
                    progress = true;
                } else {
                    at += chunk;
                }
            }
        }
        if (chunk == 1) break;
    }
    // The reduced input goes next to the original, with ".min" appended to its name.
    std::ofstream(file + ".min", std::ios::binary) << input;
    std::printf("reduced to %zu bytes in %s.min\n", input.size(), file.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Every mode needs a third argument, SECONDS or FILE, and a known target.
    if (argc < 4 || targets().count(argv[2]) == 0) {
        std::fprintf(stderr, "usage: %s fuzz|run|reduce TARGET SECONDS|FILE [SEED] [SEED_FILE...]\n",
                     argv[0]);
        return 2;
    }
    const std::string mode = argv[1];
    current_target = argv[2];
    // Set before any target runs, so failures in run mode are saved too.
    install_handlers();
    if (mode == "run") {
        if (current_target == "jsonpath") {
            std::vector<std::string> ignored;
            build_documents(ignored);
        }
        current_input = read_file(argv[3]);
        std::printf("%s\n", targets().at(current_target)(current_input).c_str());
        return 0;
    }
    // Any mode other than run and reduce fuzzes.
    if (mode == "reduce") return reduce(current_target, argv[3]);
    // Text that is not a number gives 0 seconds, which stops the loop at its first check.
    const double seconds = std::atof(argv[3]);
    const std::uint64_t seed = argc > 4 ? std::strtoull(argv[4], nullptr, 10) : 1;
    // Seed files start at argv[5]; the min keeps the range empty rather than past the end when
    // argc is 4.
    return fuzz(current_target, seconds, seed,
                std::vector<std::string>(argv + std::min(argc, 5), argv + argc));
}
