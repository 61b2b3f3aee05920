#!/usr/bin/env bash
# Times a start of vexmoor next to one of curl: `vexmoor run` of one request
# against the loopback fixture server beside one `curl` sending the same
# request, and `vexmoor --version` beside `curl --version`. The two commands
# run in turn, pair after pair, so that a machine whose speed drifts slows both
# alike; each figure is a median over the pairs.
set -euo pipefail
cd "$(dirname "$0")/.."
export LC_ALL=C.UTF-8

pairs=${PAIRS:-101}
build_dir=${BUILD_DIR:-build/release}

# shellcheck source=bench/bench_project.sh
. bench/bench_project.sh
build_bench_binaries "$build_dir"

# shellcheck source=scripts/fixture-server.sh
. scripts/fixture-server.sh
work=$(mktemp -d)
start_fixture_server "$build_dir" "$work"
url="http://127.0.0.1:$port/echo?id=1"

project="$work/project"
write_bench_project "$project" "http://127.0.0.1:$port" 1
quiet_updater_home "$work/home"
export HOME="$work/home" XDG_DATA_HOME="$work/home/data"

if ! "$build_dir/vexmoor" run --dir "$project" 2>&1 | grep -q 'Passed:   1$'; then
  echo "the request did not pass:" >&2
  "$build_dir/vexmoor" run --dir "$project" >&2 || true
  exit 1
fi

# The seconds one run of the command takes, read from the shell's own clock
# so that no other process starts inside the measured time.
seconds() {
  local start=$EPOCHREALTIME
  "$@" >/dev/null 2>&1
  awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.6f\n", b - a }'
}

median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# compare LABEL A B: the medians of the commands A and B (shell functions) and
# the median of the ratios A / B, one pair at a time.
compare() {
  local label=$1 a=$2 b=$3
  local -a a_times=() b_times=() ratios=()
  "$a" >/dev/null 2>&1
  "$b" >/dev/null 2>&1
  for _ in $(seq 1 "$pairs"); do
    a_times+=("$(seconds "$a")")
    b_times+=("$(seconds "$b")")
    ratios+=("$(awk -v x="${a_times[-1]}" -v y="${b_times[-1]}" 'BEGIN { printf "%.4f", x / y }')")
  done
  printf '%-14s vexmoor %.4f s, curl %.4f s, ratio %.2f (medians of %d pairs)\n' "$label:" \
    "$(printf '%s\n' "${a_times[@]}" | median)" "$(printf '%s\n' "${b_times[@]}" | median)" \
    "$(printf '%s\n' "${ratios[@]}" | median)" "$pairs"
}

vexmoor_run() { "$build_dir/vexmoor" run --dir "$project"; }
curl_request() { curl --silent --show-error --output /dev/null "$url"; }
vexmoor_version() { "$build_dir/vexmoor" --version; }
curl_version() { curl --version; }

compare "one request" vexmoor_run curl_request
compare "--version" vexmoor_version curl_version
