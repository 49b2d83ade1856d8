#!/usr/bin/env bash
# Starts DOSBox with CLOCK.EXE installed:  tools/run-clock.sh [column row interval]
# With a display, DOSBox opens a window and stays at the DOS prompt until it
# is closed (type EXIT). Without one, DOSBox runs headless for a few seconds
# and the text screen it showed is printed here, converted to UTF-8.
set -euo pipefail
cd "$(dirname "$0")/.."

column=${1:-70}
row=${2:-1}
interval=${3:-1}
build=${BUILD_DIR:-build}

tools/install-deps.sh
cmake -S . -B "$build" >/dev/null
cmake --build "$build" --target clock_exe snap_com >/dev/null

driver=tests/dosbox/dosbox_run.py
if [ -n "${DISPLAY:-}" ]; then
    exec python3 "$driver" --window --stay --real-time --put "$build/CLOCK.EXE" -- \
        "CLOCK $column $row $interval"
fi
# 55 ticks are three seconds: time enough for the clock to be drawn more than
# once at interval 1.
python3 "$driver" --real-time --put "$build/CLOCK.EXE" --put "$build/SNAP.COM" --show SNAP.BIN -- \
    "CLOCK $column $row $interval" "SNAP 55"
