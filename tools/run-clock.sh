#!/usr/bin/env bash
# Starts CLOCK in DOSBox:  tools/run-clock.sh [word...]
# The words go to CLOCK exactly as typed; with none it runs README's example,
# CLOCK 70 1 1. Installs what running needs and builds CLOCK.EXE and the
# release, clock.zip, first. With a display that answers, DOSBox opens a
# window (type EXIT to leave) and CLOCK's outcome is told here once it has
# ended; without one, it runs headless for three seconds, the text screen it
# showed is printed here and the last line tells CLOCK's outcome. The exit
# status is CLOCK's exit code, or 125 when it did not get to run.
set -euo pipefail
cd "$(dirname "$0")/.."
# Our Python modules import one another by their path from here.
export PYTHONPATH=$PWD PYTHONDONTWRITEBYTECODE=1
build=${BUILD_DIR:-build}

# A reader that goes early (`| head -1`) must not decide the status: with
# SIGPIPE ignored a write to it fails instead of killing us, and a line
# nobody reads is no reason to stop.
trap '' PIPE
say() { echo "$@" 2>/dev/null || :; }

tools/install-deps.sh run || exit 125
mkdir -p "$build"
log="$build/run-clock-build.log"
say "building CLOCK.EXE and clock.zip in $build"
# Tests off: configuring for the run needs none of the test tool chains.
if ! { cmake -S . -B "$build" -DCLOCK_TESTS=OFF &&
       cmake --build "$build" -j"$(nproc)" --target clock_exe clock_zip snap_com; } >"$log" 2>&1; then
    cat "$log"
    echo "the build failed (log: $log)" >&2
    exit 125
fi
exec python3 tools/dosbox/run_clock.py "$build" "$@"
