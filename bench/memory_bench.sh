#!/usr/bin/env bash
# Peak resident memory of a plain `vexmoor run` of 10 000 requests against the
# loopback fixture server (standard output to a file), as /usr/bin/time -v
# reads it; also a run of one request, the part that does not grow with the
# run. Each figure is the lowest of ROUNDS runs.
set -euo pipefail
cd "$(dirname "$0")/.."

count=${COUNT:-10000}
rounds=${ROUNDS:-3}
build_dir=${BUILD_DIR:-build/release}

# shellcheck source=bench/bench_project.sh
. bench/bench_project.sh
build_bench_binaries "$build_dir"

# shellcheck source=scripts/fixture-server.sh
. scripts/fixture-server.sh
work=$(mktemp -d)
start_fixture_server "$build_dir" "$work"
quiet_updater_home "$work/home"

# Lowest peak of the rounds, in KiB; fails unless every request passed.
peak_kib() {
  local project=$1 requests=$2 best=
  for _ in $(seq 1 "$rounds"); do
    HOME="$work/home" XDG_DATA_HOME="$work/home/data" /usr/bin/time -v -o "$work/time" \
      "$build_dir/vexmoor" run --dir "$project" >"$work/run.out" 2>/dev/null
    if ! grep -q "Passed:   $requests\$" "$work/run.out"; then
      echo "not every request passed:" >&2
      tail -n 20 "$work/run.out" >&2
      exit 1
    fi
    local kib
    kib=$(sed -n 's/^[[:space:]]*Maximum resident set size (kbytes): //p' "$work/time")
    if [ -z "$best" ] || [ "$kib" -lt "$best" ]; then best=$kib; fi
  done
  echo "$best"
}

write_bench_project "$work/one" "http://127.0.0.1:$port" 1
write_bench_project "$work/many" "http://127.0.0.1:$port" "$count"
one=$(peak_kib "$work/one" 1)
many=$(peak_kib "$work/many" "$count")
mib() { awk -v k="$1" 'BEGIN { printf "%.1f MiB", k / 1024 }'; }
printf 'one request:     %s peak (best of %d)\n' "$(mib "$one")" "$rounds"
printf '%-5d requests: %s peak\n' "$count" "$(mib "$many")"
awk -v m="$many" -v o="$one" -v c="$count" 'BEGIN { printf "per request:     %.0f bytes\n", (m - o) * 1024 / (c - 1) }'
