#!/usr/bin/env bash
# Writes docs/screenshot.png: DOSBox under Xvfb with the clock drawn over a
# directory listing. The same sources give the same picture on every run:
# DOSBox's time is faked from a fixed start, the files are dated alike, and
# HOLD.COM stops the machine once the clock shows a fixed time.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}

tools/install-deps.sh screenshot
mkdir -p "$build"
cmake -S . -B "$build" -DCLOCK_TESTS=OFF >/dev/null
cmake --build "$build" --target clock_exe hold_com >/dev/null

scratch=$(mktemp -d)
xvfb=
cleanup() {
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
    rm -rf "$scratch"
}
trap cleanup EXIT

# Something to list: the project's own sources under DOS names.
puts=(--put "$build/CLOCK.EXE")
for f in clock/*.cpp clock/*.h installer/*.cpp installer/*.h; do
    base=$(basename "$f")
    stem=${base%.*}
    dos=$(printf '%s' "${stem//_/}" | cut -c1-8).${base##*.}
    cp "$f" "$scratch/${dos^^}"
    puts+=(--put "$scratch/${dos^^}")
done

# An 80 x 25 text screen is 640 x 400 pixels in DOSBox's window, and with no
# window manager the window sits at the top left: the root window is the shot.
Xvfb -displayfd 3 -screen 0 640x400x24 -nolisten tcp 3>"$scratch/display" 2>"$scratch/xvfb.log" &
xvfb=$!
for _ in $(seq 50); do
    [ -s "$scratch/display" ] && break
    sleep 0.1
done
[ -s "$scratch/display" ] || { cat "$scratch/xvfb.log" >&2; exit 1; }
display=:$(cat "$scratch/display")

# DOSBox's faked start is 12:34:56, so the clock soon shows 12:35:00.
mkdir -p docs
DISPLAY=$display python3 tests/dosbox/dosbox_run.py --window --stay --until HELD.TXT --timeout 60 \
    --date "2026-01-01 12:30" \
    --then "xwd -root -silent -display $display | python3 tools/xwd_to_png.py > docs/screenshot.png" \
    "${puts[@]}" --put "$build/HOLD.COM" -- "CLS" "DIR" "CLOCK 70 1 1" "@HOLD 70 1 12:35:00"
echo "wrote docs/screenshot.png"
