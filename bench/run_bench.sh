#!/usr/bin/env bash
# Times `vexmoor run` on 1000 requests (each with a status check, a body rule
# and an extraction) against the loopback fixture server, next to one curl
# process sending the same 1000 requests over one connection.
set -euo pipefail
cd "$(dirname "$0")/.."

count=${COUNT:-1000}
rounds=${ROUNDS:-5}
build_dir=build/release

cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DVEXMOOR_TESTS=ON >/dev/null
cmake --build "$build_dir" -j 4 --target vexmoor vexmoor_fixture_server >/dev/null

# shellcheck source=scripts/fixture-server.sh
. scripts/fixture-server.sh
work=$(mktemp -d)
start_fixture_server "$build_dir" "$work"
base="http://127.0.0.1:$port"

project="$work/project"
mkdir -p "$project/.vexmoor/requests"
printf 'name: bench\nbase_url: %s\n' "$base" >"$project/.vexmoor/config.yaml"
curl_config="$work/curl.conf"
: >"$curl_config"
for i in $(seq 1 "$count"); do
  cat >"$project/.vexmoor/requests/request-$i.yaml" <<YAML
name: request $i
endpoint: /echo
query:
  id: "$i"
validate:
  status: 200
  body:
    - path: \$.query.id
      operator: equals
      value: "$i"
extract:
  - name: method
    path: \$.method
YAML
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
