#!/usr/bin/env bash
# Installs what is missing, builds vexmoor and runs it on a fresh starter project.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

build_dir=build/release
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DVEXMOOR_TESTS=OFF >/dev/null
cmake --build "$build_dir" -j "$(nproc)" --target vexmoor

project=$(mktemp -d)
trap 'rm -rf "$project"' EXIT
"$build_dir/vexmoor" init --dir "$project/demo"
"$build_dir/vexmoor" validate --dir "$project/demo"
