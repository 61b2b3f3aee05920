# shellcheck shell=bash
# Sourced by the benchmarks.
#
#   build_bench_binaries BUILD_DIR
#
# builds vexmoor and the fixture server in a Release configuration, and points
# the automatic update check at a loopback address that fails at once, so that
# no benchmark leaves the machine.
#
#   write_bench_project PROJECT_DIR BASE_URL COUNT
#
# writes a project of COUNT requests against BASE_URL, each with a status
# check, a body rule and an extraction, the way a real project's requests look.

build_bench_binaries() {
  local build_dir=$1
  export VEXMOOR_UPDATE_MANIFEST_URL=https://127.0.0.1:1/updates/stable.json
  cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DVEXMOOR_TESTS=ON >/dev/null
  cmake --build "$build_dir" -j 4 --target vexmoor vexmoor_fixture_server >/dev/null
}

write_bench_project() {
  local project=$1 base=$2 count=$3 i
  mkdir -p "$project/.vexmoor/requests"
  printf 'name: bench\nbase_url: %s\n' "$base" >"$project/.vexmoor/config.yaml"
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
  done
}
