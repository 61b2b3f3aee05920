# shellcheck shell=bash
# Sourced by the benchmarks: writes a project of COUNT requests against
# BASE_URL, each with a status check, a body rule and an extraction, the way a
# real project's requests look.
#
#   write_bench_project PROJECT_DIR BASE_URL COUNT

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
