// What one event of a run costs the full-screen view, terminal aside: the
// state change, the whole frame painted anew, and the bytes that bring the
// terminal from the frame before to this one.
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "report/run_ui_state.hpp"
#include "report/run_view.hpp"
#include "tui/frame_writer.hpp"
#include "tui/screen.hpp"

namespace {

using namespace vexmoor;

// Codes of an ANSI terminal, as a terminfo entry for one would give them.
tui::ControlCodes ansi_codes() {
    tui::ControlCodes codes;
    codes.move_to = [](int x, int y) { return fmt::format("\x1b[{};{}H", y + 1, x + 1); };
    codes.plain = "\x1b[39;49m\x1b[m";
    codes.bold = "\x1b[1m";
    for (std::size_t i = 1; i < tui::colour_count; ++i) {
        codes.foreground[i] = fmt::format("\x1b[3{}m", i - 1);
        codes.background[i] = fmt::format("\x1b[4{}m", i - 1);
    }
    return codes;
}

// The runner keeps the results; its events only point at them.
std::vector<request::ExecutionResult> recorded_results(std::size_t count) {
    std::vector<request::ExecutionResult> results;
    for (std::size_t i = 0; i < count; ++i)
        results.push_back(request::ExecutionResult{.request_name = fmt::format("request {}", i),
                                                   .errors = {},
                                                   .extracted = {},
                                                   .duration_ms = 1,
                                                   .success = true});
    return results;
}

runner::RunEvent event_number(std::size_t n, const std::vector<request::ExecutionResult>& results) {
    const auto& result = results[n / 2];
    if (n % 2 == 0) return runner::event::RequestStarted{result.request_name};
    return runner::event::RequestFinished{result};
}

void BM_EventOfARun(benchmark::State& state) {
    constexpr std::size_t requests = 1000;
    const auto codes = ansi_codes();
    const auto results = recorded_results(requests);
    report::RunUiState view(requests, report::AuthSetup::NotConfigured);
    tui::Screen shown(100, 30);
    tui::Screen frame(shown.width(), shown.height());
    std::string out;
    std::size_t n = 0;
    std::size_t bytes = 0;
    for (auto _ : state) {
        if (n == 2 * requests) {
            state.PauseTiming();
            view = report::RunUiState(requests, report::AuthSetup::NotConfigured);
            n = 0;
            state.ResumeTiming();
        }
        view.apply(event_number(n++, results));
        frame.clear();
        report::render_run_view(view, 1.5, frame);
        out.clear();
        tui::write_frame_changes(shown, frame, codes, out);
        std::swap(shown, frame);
        bytes += out.size();
    }
    state.counters["bytes"] =
        benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_EventOfARun)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
