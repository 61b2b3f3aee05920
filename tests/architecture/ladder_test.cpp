/*
 * Enforces the include ladder written in ARCHITECTURE.md, under which each source directory may
 * include headers only from itself and the directories on its line. The markdown block is parsed
 * into a map, and every quoted #include under src/ is collected with its file and line. Each
 * include is then checked against the map. The ladder itself is also checked for cycles and for
 * lines covering every directory. The last test runs the checker on a small inline ladder so its
 * messages can be seen directly.
 */
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "support/support.hpp"

namespace vexmoor::testing {
namespace {

namespace fs = std::filesystem;

// Directory name to the directories its files may include besides its own.
using Ladder = std::map<std::string, std::set<std::string>>;

// The ```ladder block of ARCHITECTURE.md: one line per directory, the
// directory first, then what it may include.
Ladder parse_ladder(const std::string& markdown) {
    Ladder ladder;
    std::istringstream lines(markdown);
    std::string line;
    bool inside = false;
    while (std::getline(lines, line)) {
        // Lines before the opening ```ladder fence are skipped; the first ``` after it ends the
        // block and anything later is ignored.
        if (!inside) {
            inside = line == "```ladder";
            continue;
        }
        if (line == "```") break;
        std::istringstream words(line);
        std::string directory, allowed;
        // Blank lines are skipped; a directory alone on its line still gets an empty entry from
        // operator[], making it a rung that may include nothing else, and a directory on two lines
        // collects both lists.
        if (!(words >> directory)) continue;
        auto& entry = ladder[directory];
        while (words >> allowed) entry.insert(allowed);
    }
    return ladder;
}

struct Include {
    std::string file;  // relative to src/
    int line = 0;
    std::string target;
};

// "app/app.cpp" is in app; the entry point sits in no directory and is "main".
std::string directory_of(const std::string& relative) {
    const auto slash = relative.find('/');
    return slash == std::string::npos ? "main" : relative.substr(0, slash);
}

std::vector<std::string> violations(const Ladder& ladder, const std::vector<Include>& includes) {
    std::vector<std::string> found;
    for (const auto& include : includes) {
        const std::string from = directory_of(include.file);
        const auto slash = include.target.find('/');
        const std::string where =
            include.file + ":" + std::to_string(include.line) + " includes \"" + include.target + "\"";
        // Targets without a slash, such as "l.hpp", are rejected because their directory cannot be
        // told from the include.
        if (slash == std::string::npos) {
            found.push_back(where + ": name the directory");
            continue;
        }
        const std::string to = include.target.substr(0, slash);
        const auto rung = ladder.find(from);
        // An including directory missing from the ladder is an error even if its target would be
        // allowed.
        if (rung == ladder.end()) {
            found.push_back(fmt::format("{}: {} has no line in the ladder", where, from));
        } else if (to != from && !rung->second.contains(to)) {
            found.push_back(fmt::format("{}: {} may not include {}", where, from, to));
        }
    }
    return found;
}

// A directory reachable from itself would make two rungs lean on each other.
std::vector<std::string> loops(const Ladder& ladder) {
    std::vector<std::string> found;
    for (const auto& entry : ladder) {
        const std::string& start = entry.first;
        std::set<std::string> seen;
        // Depth-first search from start; seen keeps each directory from being expanded twice,
        // which also ends the search on cycles that do not pass through start.
        std::function<bool(const std::string&)> reaches_start = [&](const std::string& directory) {
            const auto rung = ladder.find(directory);
            if (rung == ladder.end()) return false;
            for (const auto& next : rung->second) {
                if (next == start) return true;
                if (seen.insert(next).second && reaches_start(next)) return true;
            }
            return false;
        };
        // Every directory on a cycle is reported, so a, b, c leaning on each other gives all
        // three, in the map's sorted order.
        if (reaches_start(start)) found.push_back(start);
    }
    return found;
}

std::vector<Include> includes_under(const fs::path& root) {
    // Only quoted includes are matched; angle-bracket includes are never checked.
    static const std::regex quoted_include(R"re(^\s*#\s*include\s*"([^"]+)")re");
    std::vector<Include> includes;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        const std::string name = entry.path().filename().string();
        if (!name.ends_with(".cpp") && !name.ends_with(".hpp") && !name.ends_with(".hpp.in")) continue;
        std::ifstream file(entry.path());
        std::string line;
        int number = 0;
        while (std::getline(file, line)) {
            ++number;
            std::smatch match;
            // Paths are relative to root and use forward slashes, so directory_of can split on
            // '/'; line numbers count from 1.
            if (std::regex_search(line, match, quoted_include))
                includes.push_back({fs::relative(entry.path(), root).generic_string(), number, match[1]});
        }
    }
    return includes;
}

Ladder written_ladder() { return parse_ladder(read_file(source_dir() / "ARCHITECTURE.md")); }

TEST(IncludeLadder, EveryIncludeOfTheSourcesIsAllowed) {
    const Ladder ladder = written_ladder();
    ASSERT_FALSE(ladder.empty()) << "ARCHITECTURE.md has no ```ladder block";
    const auto includes = includes_under(source_dir() / "src");
    ASSERT_FALSE(includes.empty());
    for (const auto& problem : violations(ladder, includes)) ADD_FAILURE() << problem;
}

TEST(IncludeLadder, HasNoLoopAndALineForEveryDirectory) {
    const Ladder ladder = written_ladder();
    EXPECT_EQ(loops(ladder), std::vector<std::string>{});
    // Only subdirectories of src/ need a line; files directly in src/ fall under main.
    for (const auto& entry : fs::directory_iterator(source_dir() / "src")) {
        if (!entry.is_directory()) continue;
        EXPECT_TRUE(ladder.contains(entry.path().filename().string())) << entry.path().filename();
    }
    // Every directory named as allowed must have its own line, so the ladder names no directory it
    // does not describe.
    for (const auto& [directory, allowed] : ladder)
        for (const auto& lower : allowed)
            EXPECT_TRUE(ladder.contains(lower)) << directory << " names " << lower;
}

// The checker itself, on a ladder small enough to see at once.
TEST(IncludeLadder, CheckerFlagsWhatBreaksTheLadder) {
    // Here app/a.cpp including its own directory and low, and main.cpp including app, pass; each
    // of the other three includes breaks a different rule.
    const Ladder ladder = parse_ladder("```ladder\nmain app\napp low\nlow\n```\n");
    const std::vector<Include> includes{
        {"app/a.cpp", 1, "app/a.hpp"}, {"app/a.cpp", 2, "low/l.hpp"}, {"low/l.cpp", 3, "app/a.hpp"},
        {"low/l.cpp", 4, "l.hpp"},     {"main.cpp", 5, "app/a.hpp"},  {"new/n.cpp", 6, "low/l.hpp"},
    };
    EXPECT_EQ(
        violations(ladder, includes),
        (std::vector<std::string>{"low/l.cpp:3 includes \"app/a.hpp\": low may not include app",
                                  "low/l.cpp:4 includes \"l.hpp\": name the directory",
                                  "new/n.cpp:6 includes \"low/l.hpp\": new has no line in the ladder"}));
    // d has no edges and is left out.
    EXPECT_EQ(loops(parse_ladder("```ladder\na b\nb c\nc a\nd\n```\n")),
              (std::vector<std::string>{"a", "b", "c"}));
}

}  // namespace
}  // namespace vexmoor::testing
