#!/usr/bin/env bash
# Runs clang-tidy 14 (.clang-tidy says which checks, and why) over every
# source file of the library, the tests, the fuzz targets and the benchmarks,
# one process per core. Any finding fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."

# clang-tidy reads the code as clang 14 compiles it, so it needs clang 14's
# compile commands: there error/expected.hpp picks its stand-in, as in the
# fuzzing build. Configuring is enough; nothing is built.
build_dir=build/tidy
CC=clang-14 CXX=clang++-14 cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Debug \
  -DVEXMOOR_TESTS=ON -DVEXMOOR_BENCH=ON -DVEXMOOR_FUZZ=ON >/dev/null

log="$build_dir/tidy.log"
if ! run-clang-tidy-14 -p "$build_dir" -j "$(nproc)" -quiet "$PWD/(src|tests|fuzz|bench)/" >"$log" 2>&1; then
  sed -r 's/\x1b\[[0-9;]*m//g' "$log" | grep -E -A3 '(error|warning):|terminated by signal' >&2 || tail -n 40 "$log" >&2
  echo "clang-tidy found the faults above (full output in $log)." >&2
  exit 1
fi
echo "clang-tidy: no finding ($SECONDS s)"
