#!/usr/bin/env bash
# Builds CLOCK.EXE, installs it on the emulated CPU and prints its figures
# against their targets: instructions per tick (counted exactly, not timed),
# stack bytes it takes from the interrupted program, resident size, file size.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
cmake -S . -B "$build" -DCLOCK_TESTS=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target clock_exe clock_benchmark >/dev/null
"$build/clock_benchmark" "$build/CLOCK.EXE"
