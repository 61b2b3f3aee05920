#!/usr/bin/env bash
# Installs what is missing, builds the Debug configuration with AddressSanitizer,
# UndefinedBehaviorSanitizer and -Werror, and runs every test through CTest.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

build_dir=build/test
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Debug -DVEXMOOR_SANITIZE=ON -DVEXMOOR_WERROR=ON >/dev/null
cmake --build "$build_dir" -j "$(nproc)"

# The updater must never touch the real user's data directory.
scratch_home=$(mktemp -d)
trap 'rm -rf "$scratch_home"' EXIT
export HOME="$scratch_home" XDG_DATA_HOME="$scratch_home/data"

cd "$build_dir"
ctest --output-on-failure -j "$(nproc)" --timeout 300
