#!/usr/bin/env bash
# Builds everything and runs every test: host tests on the simulated PC,
# the real CLOCK.EXE on an emulated CPU, end to end in DOSBox, DOSBox-X and
# QEMU's PC BIOS,
# the browser page in Chromium, Firefox and WebKit, and a short round of
# fuzzing of the command-line reading. Prints a line each once configuring, building and
# fuzzing are done, then ctest's two summary lines;
# the full output goes to a log in the build folder, shown when a step fails.
set -euo pipefail
cd "$(dirname "$0")/.."
# Our Python modules import one another by their path from here.
export PYTHONPATH=$PWD PYTHONDONTWRITEBYTECODE=1
tools/install-deps.sh test
build=${BUILD_DIR:-build}
mkdir -p "$build"
log="$build/test.log"
: >"$log"
export BUILD_DIR=$build

failed() {
    echo "FAILED: $1 (full log: $log)"
    echo "--- $log"
    cat "$log"
    exit 1
}

step() {
    local name=$1
    shift
    echo "== $name" >>"$log"
    "$@" >>"$log" 2>&1 || failed "$name"
    echo "$name: ok"
}

step configure cmake -S . -B "$build" -DCLOCK_TESTS=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
step build cmake --build "$build" -j"$(nproc)"

# A short fuzzing round; tools/fuzz.sh alone runs the long one.
echo "== fuzz" >>"$log"
if ! tools/fuzz.sh -runs=100000 >>"$log" 2>&1; then
    failed fuzz
fi
grep -E '^stat::number_of_executed_units' "$log" | sed 's/^stat::number_of_executed_units: */fuzz: ok, executions: /'

# ctest prints a line for each test started and each passed: only the
# verdict is shown then; on a failure, every other line.
echo "== tests" >>"$log"
tests_log="$build/ctest.log"
if ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)" >"$tests_log" 2>&1; then
    cat "$tests_log" >>"$log"
    grep -E 'tests passed|Total Test time' "$tests_log"
else
    cat "$tests_log" >>"$log"
    grep -vE '^ +Start +[0-9]+: |Test +#[0-9]+: .* Passed ' "$tests_log" || true
    echo "FAILED: tests (full log: $log)"
    exit 1
fi
