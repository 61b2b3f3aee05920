#!/usr/bin/env bash
# Builds the libFuzzer targets with clang 14 in build/fuzz and runs each for
# SECONDS (default 20), one after another. A crash, leak, timeout or sanitizer
# report fails the run; the input that caused it is left in build/fuzz/findings/.
# What a run finds beyond the committed seeds stays in build/fuzz/corpus/.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-20}
build_dir=build/fuzz

# Only this configure uses clang: the ordinary build stays on g++.
CC=clang-14 CXX=clang++-14 cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVEXMOOR_FUZZ=ON -DVEXMOOR_TESTS=OFF -DVEXMOOR_WERROR=ON >/dev/null
cmake --build "$build_dir" -j "$(nproc)" --target vexmoor_fuzzers

# clang 14 builds with the stand-in for std::expected; its tests run on it here.
"$build_dir/fuzz/fuzz_build_expected_test" --gtest_brief=1

declare -A dictionary=(
  [yaml_project_config]=yaml [yaml_auth_config]=yaml [yaml_request_config]=yaml
  [jsonpath]=jsonpath [env_template]=template [json_body]=json
  [cli_arguments]=cli [init_files]=template [updater_state]=updater [updater_manifest]=updater
  [updater_archive]=''
)
targets=(yaml_project_config yaml_auth_config yaml_request_config jsonpath env_template json_body
  cli_arguments init_files updater_state updater_manifest updater_archive)

mkdir -p "$build_dir/findings" "$build_dir/logs"
# Targets that must write files do so here; memory-backed where possible, as
# they write one file per input.
scratch_parent=/tmp
[ -d /dev/shm ] && [ -w /dev/shm ] && scratch_parent=/dev/shm
scratch=$(mktemp -d "$scratch_parent/vexmoor-fuzz-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
export TMPDIR="$scratch"

failed=()
for target in "${targets[@]}"; do
  mkdir -p "$build_dir/corpus/$target"
  log="$build_dir/logs/$target.log"
  options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
    -artifact_prefix="$build_dir/findings/$target-")
  if [ -n "${dictionary[$target]}" ]; then
    options+=(-dict="fuzz/dict/${dictionary[$target]}.dict")
  fi
  if "$build_dir/fuzz/fuzz_$target" "${options[@]}" "$build_dir/corpus/$target" "fuzz/corpus/$target" \
    >"$log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    echo "fuzz_$target: ${runs:-?} inputs in $seconds s, no finding"
  else
    tail -n 60 "$log" >&2
    echo "fuzz_$target: FINDING (input in $build_dir/findings/, log in $log)" >&2
    failed+=("$target")
  fi
done

if [ "${#failed[@]}" -ne 0 ]; then
  echo "fuzzing found faults in: ${failed[*]}" >&2
  exit 1
fi
echo "fuzzing: ${#targets[@]} targets ran $seconds s each without a finding"
