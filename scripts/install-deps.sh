#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need. Safe to run again:
# it only touches apt when something is missing.
set -euo pipefail

packages=(
  build-essential cmake pkg-config git
  libcurl4-openssl-dev libyaml-dev nlohmann-json3-dev libre2-dev libcli11-dev
  libfmt-dev libarchive-dev libssl-dev libncurses-dev libhowardhinnant-date-dev
  # libarchive is linked from its static archive: these are the libraries that
  # its tar, gzip and zip readers call.
  zlib1g-dev liblzma-dev libbz2-dev libzstd-dev nettle-dev
  libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev libutf8proc-dev
  openssl curl tmux ca-certificates clang-format shellcheck
  nginx-light tinyproxy
  clang-14 libclang-rt-14-dev clang-tidy-14
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done

if [ "${#missing[@]}" -eq 0 ]; then
  exit 0
fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi

echo "Installing: ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
