/*
 * Checks automatic_check_due, which decides from a stored updater state and a current instant
 * whether an automatic update check should run. Each case writes a real state file and loads it
 * through UpdaterState::load, as a normal run would. It then compares the answer at an offset from
 * the last check.
 */
#include "app/automatic_update.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "support/support.hpp"

namespace vexmoor::app {
namespace {

using namespace std::chrono_literals;

// The rule applied to state files as users and earlier runs leave them.
updater::UpdaterState state_from_file(std::string_view last_check_at, bool auto_check, bool auto_download) {
    // last_check_at is spliced in unquoted, so callers pass either a quoted timestamp or null;
    // doubled braces are literal braces for fmt, and the bools format as true or false.
    testing::TempDir dir;
    dir.write("updater-state.json",
              fmt::format(R"({{"schema_version": 1, "current_version": "0.1.0", "last_check_at": {},
                              "settings": {{"auto_check": {}, "auto_download": {}, "channel": "stable"}}}})",
                          last_check_at, auto_check, auto_download));
    auto state = updater::UpdaterState::load(updater::UpdaterPaths::under(dir.path()));
    EXPECT_TRUE(state) << state.error().message();
    // A failed load is recorded by the EXPECT above and replaced by the initial state so the
    // remaining cases still run.
    return state ? std::move(*state) : updater::UpdaterState::initial();
}

TEST(AutomaticCheckDue, SixHoursAfterTheLastCheckWithBothSwitchesOn) {
    // checked is the same instant as the stored string, so since is the time elapsed after the
    // last check; the cut-off is 21600 seconds, six hours, compared down to the nanosecond.
    const auto checked = *updater::parse_rfc3339("2026-12-14T13:10:00.250+01:00");
    const auto stored = R"("2026-12-14T13:10:00.250+01:00")";
    struct Case {
        const char* label;
        const char* last_check_at;
        bool auto_check;
        bool auto_download;
        std::chrono::nanoseconds since;
        bool due;
    };
    const std::vector<Case> cases = {
        {"21599 seconds later", stored, true, true, 21599s, false},
        {"a nanosecond short", stored, true, true, 21600s - 1ns, false},
        {"21600 seconds later", stored, true, true, 21600s, true},
        {"a day later", stored, true, true, 24h, true},
        {"before the last check", stored, true, true, -1s, false},
        {"never checked", "null", true, true, 0s, true},
        {"a check stamped in year 9999", R"("9999-12-31T23:59:59Z")", true, true, 0s, false},
        {"a check stamped in year 0000", R"("0000-01-01T00:00:00Z")", true, true, 0s, true},
        {"auto_check off", "null", false, true, 0s, false},
        {"auto_download off", stored, true, false, 24h, false},
    };
    for (const auto& c : cases) {
        const auto state = state_from_file(c.last_check_at, c.auto_check, c.auto_download);
        EXPECT_EQ(automatic_check_due(state, checked + c.since), c.due) << c.label;
    }
}

}  // namespace
}  // namespace vexmoor::app
