#!/usr/bin/env bash
# Builds CLOCK.EXE, installs it on the emulated CPU and prints its figures
# against their targets: instructions per tick (counted exactly, not timed),
# stack bytes it takes from the interrupted program, resident size, file size.
# Installs what it needs first. Each build step's output goes to a log in the
# build folder, shown when the step fails.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}

tools/install-deps.sh benchmark
mkdir -p "$build"
log="$build/benchmark-build.log"

step() {
    local name=$1
    shift
    if ! "$@" >"$log" 2>&1; then
        cat "$log"
        echo "benchmark: $name failed: $* (log: $log)" >&2
        exit 1
    fi
}

step configure cmake -S . -B "$build" -DCLOCK_TESTS=ON
step build cmake --build "$build" -j"$(nproc)" --target clock_exe clock_benchmark
"$build/clock_benchmark" "$build/CLOCK.EXE"
