#!/usr/bin/env bash
# Builds everything and runs every test: host tests on the simulated PC,
# the real CLOCK.EXE on an emulated CPU, end to end in DOSBox, and a short
# round of fuzzing of the command-line reading.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)"
# A short fuzzing round; tools/fuzz.sh alone runs the long one.
tools/fuzz.sh -runs=100000
ctest --test-dir build --output-on-failure --parallel "$(nproc)"
