#!/usr/bin/env bash
# Installs what is missing, checks the format, the shell scripts and the code
# (clang-tidy, scripts/tidy.sh), builds the Debug configuration with
# AddressSanitizer, UndefinedBehaviorSanitizer and -Werror, runs every test
# through CTest, then runs each fuzz target for 20 seconds (scripts/fuzz.sh).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

# The tree follows .clang-format; a file that differs fails the run.
# With --Werror clang-format reports each difference as an error and exits non-zero.
if ! format_report=$(git ls-files -- '*.cpp' '*.hpp' | xargs clang-format --dry-run --Werror --style=file 2>&1); then
  printf '%s\n' "$format_report" | grep -E '(error|warning):' | cut -d: -f1 | sort -u >&2
  echo "The files above differ from .clang-format (clang-format -i FILE mends them)." >&2
  exit 1
fi

# Every shell script of the tree passes shellcheck; -x follows what they source.
shellcheck -x scripts/*.sh bench/*.sh .ci/run

bash scripts/tidy.sh

# The fuzzing build's compiler has no std::expected: the code names it through
# error/expected.hpp, which picks the standard one wherever it exists.
if git grep -nE 'std::(expected|unexpected|bad_expected_access)|#include <expected>' -- '*.cpp' '*.hpp' \
  ':!src/error/expected.hpp' ':!tests/error/expected_test.cpp' >&2; then
  echo "Use error::expected / error::unexpected (error/expected.hpp) in the lines above." >&2
  exit 1
fi

build_dir=build/test
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Debug -DVEXMOOR_SANITIZE=ON -DVEXMOOR_WERROR=ON >/dev/null
cmake --build "$build_dir" -j "$(nproc)"

# The updater must never touch the real user's data directory.
scratch_home=$(mktemp -d)
trap 'rm -rf "$scratch_home"' EXIT
export HOME="$scratch_home" XDG_DATA_HOME="$scratch_home/data"

(cd "$build_dir" && ctest --output-on-failure -j "$(nproc)" --timeout 300)

# Then every reader of outside input under libFuzzer for a bounded time.
bash scripts/fuzz.sh 20
