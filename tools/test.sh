#!/usr/bin/env bash
# Builds everything and runs every test: host tests on the simulated PC,
# the real CLOCK.EXE on an emulated CPU, and end to end in DOSBox.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)"
ctest --test-dir build --output-on-failure
