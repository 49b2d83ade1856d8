#!/usr/bin/env bash
# Installs from Debian what the build and the tests need; does nothing when
# everything is there already.
set -euo pipefail
packages=(cmake g++ g++-multilib libgtest-dev libunicorn-dev dosbox faketime nasm zip clang libclang-rt-14-dev python3 pkg-config make)
missing=()
for p in "${packages[@]}"; do
    dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "installing: ${missing[*]}"
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
fi
