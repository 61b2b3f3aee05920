#!/usr/bin/env bash
# Installs what is missing, builds vexmoor and the loopback fixture server, and
# runs the bundled example project (examples/demo) against that server.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

build_dir=build/release
# The fixture server is defined with the tests; only the two programs are built.
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DVEXMOOR_TESTS=ON >/dev/null
cmake --build "$build_dir" -j "$(nproc)" --target vexmoor vexmoor_fixture_server

# shellcheck source=scripts/fixture-server.sh
. scripts/fixture-server.sh
work=$(mktemp -d)
start_fixture_server "$build_dir" "$work"

# base_url is not a template, so a copy of the project gets the server's port.
cp -R examples/demo "$work/demo"
sed -i "s|^base_url: .*|base_url: http://127.0.0.1:$port|" "$work/demo/.vexmoor/config.yaml"

quiet_updater_home "$work/home"
HOME="$work/home" XDG_DATA_HOME="$work/home/data" "$build_dir/vexmoor" run --dir "$work/demo"
