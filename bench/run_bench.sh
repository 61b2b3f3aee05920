#!/usr/bin/env bash
# Times `vexmoor run` on 1000 requests (each with a status check, a body rule
# and an extraction) against the loopback fixture server, next to one curl
# process sending the same 1000 requests over one connection; then the same
# run in its full-screen view in a real terminal (tmux), from the start until
# the view shows the finished run (Linux on x86-64: the end is read from
# /proc).
set -euo pipefail
cd "$(dirname "$0")/.."

count=${COUNT:-1000}
rounds=${ROUNDS:-5}
build_dir=${BUILD_DIR:-build/release}

# shellcheck source=bench/bench_project.sh
. bench/bench_project.sh
build_bench_binaries "$build_dir"

# shellcheck source=scripts/fixture-server.sh
. scripts/fixture-server.sh
work=$(mktemp -d)
start_fixture_server "$build_dir" "$work"
base="http://127.0.0.1:$port"

project="$work/project"
write_bench_project "$project" "$base" "$count"
curl_config="$work/curl.conf"
: >"$curl_config"
for i in $(seq 1 "$count"); do
  printf 'url = "%s/echo?id=%d"\noutput = "/dev/null"\n' "$base" "$i" >>"$curl_config"
done

now() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.6f", b - a }'; }
best() { sort -g | head -n 1; }

quiet_updater_home "$work/home"
vexmoor_times=()
curl_times=()
for _ in $(seq 1 "$rounds"); do
  start=$(now)
  HOME="$work/home" XDG_DATA_HOME="$work/home/data" "$build_dir/vexmoor" run --dir "$project" >"$work/run.out" 2>/dev/null
  vexmoor_times+=("$(elapsed "$start")")
  start=$(now)
  curl --silent --show-error --config "$curl_config"
  curl_times+=("$(elapsed "$start")")
done

if ! grep -q "Passed:   $count\$" "$work/run.out"; then
  echo "not every request passed:" >&2
  tail -n 20 "$work/run.out" >&2
  exit 1
fi

vexmoor_best=$(printf '%s\n' "${vexmoor_times[@]}" | best)
curl_best=$(printf '%s\n' "${curl_times[@]}" | best)
printf 'requests:       %d (best of %d rounds)\n' "$count" "$rounds"
printf 'vexmoor run:    %.3f s\n' "$vexmoor_best"
printf 'curl, one conn: %.3f s\n' "$curl_best"
awk -v v="$vexmoor_best" -v c="$curl_best" 'BEGIN { printf "ratio:          %.2f\n", v / c }'

if ! command -v tmux >/dev/null; then
  echo "full screen:    skipped (no tmux)"
  exit 0
fi

# One private tmux server. Each round's shell in the pane waits for a go,
# notes its process id and the time, and becomes vexmoor; the clock stops when
# that process first waits for a key with the finished view on the screen (a
# poll of one descriptor with the view's 100 ms timeout, seen in
# /proc/PID/syscall). So the time is vexmoor's, from its start to its last
# frame, without the cost of starting tmux or of reading its screen.
socket="vexmoor-bench-$$"
tmux_cmd() { tmux -L "$socket" -f "$work/tmux.conf" "$@"; }
printf 'set -g status off\n' >"$work/tmux.conf"
trap 'tmux_cmd kill-server 2>/dev/null || true; stop_fixture_server' EXIT
tmux_cmd new-session -d -s idle -x 100 -y 30 "sleep 600"
# Short waits with the shell's own read, which starts no process.
mkfifo "$work/tick"
exec 9<>"$work/tick"
pause() { read -r -t "$1" -u 9 _ || true; }
poll_syscall=7
# The pane's shell: launch VEXMOOR WORK_DIR PROJECT_DIR.
cat >"$work/launch" <<'SH'
read -r _ <"$2/go"
echo $$ >"$2/pid"
date +%s.%N >"$2/start"
exec "$1" run --dir "$3"
SH

# Whether the process still runs; an ended one may linger as a zombie until
# tmux reaps it, which `kill -0` would count as running.
running() {
  local stat
  read -r stat 2>/dev/null <"/proc/$1/stat" || return 1
  stat=${stat##*) }
  [ "${stat%% *}" != Z ]
}

waiting_for_a_key() {
  local fields
  read -r -a fields <"/proc/$1/syscall" || return 1
  [ "${fields[0]}" = "$poll_syscall" ] && [ "${fields[2]}" = 0x1 ] && [ "${fields[3]}" = 0x64 ]
}

view_times=()
for round in $(seq 1 "$rounds"); do
  rm -f "$work/go" "$work/pid" "$work/start"
  mkfifo "$work/go"
  tmux_cmd new-session -d -s "view$round" -x 100 -y 30 -- /usr/bin/env VEXMOOR_UPDATE_MANIFEST_URL="$VEXMOOR_UPDATE_MANIFEST_URL" HOME="$work/home" \
    XDG_DATA_HOME="$work/home/data" LC_ALL=C.UTF-8 sh "$work/launch" "$build_dir/vexmoor" "$work" "$project"
  echo go >"$work/go"
  until [ -s "$work/start" ]; do pause 0.001; done
  pid=$(cat "$work/pid")
  until waiting_for_a_key "$pid" && tmux_cmd capture-pane -p -t "view$round" | grep -q "Run complete"; do
    running "$pid" || { echo "the full-screen run ended early:" >&2; tmux_cmd capture-pane -p -t "view$round" >&2; exit 1; }
    pause 0.001
  done
  view_times+=("$(elapsed "$(cat "$work/start")")")
  if ! tmux_cmd capture-pane -p -t "view$round" | grep -q "Passed: $count  Failed: 0  Elapsed"; then
    echo "not every request passed in the full-screen view:" >&2
    tmux_cmd capture-pane -p -t "view$round" >&2
    exit 1
  fi
  tmux_cmd send-keys -t "view$round" q
  while running "$pid"; do pause 0.01; done
done

view_best=$(printf '%s\n' "${view_times[@]}" | best)
printf 'full screen:    %.3f s (the view in tmux, 100x30)\n' "$view_best"
awk -v f="$view_best" -v v="$vexmoor_best" 'BEGIN { printf "view / plain:   %.2f\n", f / v }'
