# shellcheck shell=bash
# Sourced by the demo and the benchmark: starts the loopback fixture API and
# stops it when the calling script exits.
#
#   start_fixture_server BUILD_DIR WORK_DIR
#
# sets `port` and `server_pid`, and installs an EXIT trap that stops the server
# and removes WORK_DIR.

start_fixture_server() {
  local build_dir=$1
  fixture_work_dir=$2
  server_pid=
  trap stop_fixture_server EXIT

  # The server binds a free loopback port and announces it as "listening on PORT".
  "$build_dir/tests/vexmoor_fixture_server" >"$fixture_work_dir/server.out" &
  server_pid=$!
  port=
  for _ in $(seq 100); do
    port=$(sed -n 's/^listening on \([0-9][0-9]*\)$/\1/p' "$fixture_work_dir/server.out")
    [ -n "$port" ] && return 0
    kill -0 "$server_pid" 2>/dev/null || { echo "fixture server did not start" >&2; exit 1; }
    sleep 0.1
  done
  echo "fixture server did not announce its port" >&2
  exit 1
}

stop_fixture_server() {
  if [ -n "${server_pid:-}" ]; then
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
  rm -rf "$fixture_work_dir"
}

# The runs keep their data directory inside the scratch directory, and a state
# file there switches the automatic update check off, so no run ever looks for
# the release server.
#
#   quiet_updater_home HOME_DIR
quiet_updater_home() {
  mkdir -p "$1/data/vexmoor"
  cat >"$1/data/vexmoor/updater-state.json" <<'JSON'
{
  "schema_version": 1,
  "current_version": "0.1.0",
  "settings": {
    "auto_check": false,
    "auto_download": false,
    "channel": "stable"
  }
}
JSON
}
