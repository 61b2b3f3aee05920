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

work=$(mktemp -d)
server_pid=
cleanup() {
  if [ -n "$server_pid" ]; then
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# The server binds a free loopback port and announces it as "listening on PORT".
"$build_dir/tests/vexmoor_fixture_server" >"$work/server.out" &
server_pid=$!
port=
for _ in $(seq 100); do
  port=$(sed -n 's/^listening on \([0-9][0-9]*\)$/\1/p' "$work/server.out")
  [ -n "$port" ] && break
  kill -0 "$server_pid" 2>/dev/null || { echo "fixture server did not start" >&2; exit 1; }
  sleep 0.1
done
[ -n "$port" ] || { echo "fixture server did not announce its port" >&2; exit 1; }

# base_url is not a template, so a copy of the project gets the server's port.
cp -R examples/demo "$work/demo"
sed -i "s|^base_url: .*|base_url: http://127.0.0.1:$port|" "$work/demo/.vexmoor/config.yaml"

# The data directory of the run stays inside the scratch directory.
HOME="$work/home" XDG_DATA_HOME="$work/home/data" "$build_dir/vexmoor" run --dir "$work/demo"
