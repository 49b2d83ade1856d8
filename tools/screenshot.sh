#!/usr/bin/env bash
# Writes docs/screenshot.png: DOSBox under Xvfb with the clock drawn over a
# directory listing. Besides what the tests need it takes Debian's xvfb,
# x11-apps (xwd) and imagemagick (convert).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}

tools/install-deps.sh
for p in xvfb x11-apps imagemagick; do
    dpkg -s "$p" >/dev/null 2>&1 || DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$p" >/dev/null
done

cmake -S . -B "$build" >/dev/null
cmake --build "$build" --target clock_exe >/dev/null

scratch=$(mktemp -d)
xvfb=
cleanup() {
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
    rm -rf "$scratch"
}
trap cleanup EXIT

# Something to list: the project's own sources under DOS names, dated like
# the faked time of day the clock shows, so that the picture stays the same.
cp "$build/CLOCK.EXE" "$scratch/CLOCK.EXE"
for f in clock/*.cpp clock/*.h installer/*.cpp installer/*.h; do
    base=$(basename "$f")
    stem=${base%.*}
    dos=$(printf '%s' "${stem//_/}" | cut -c1-8).${base##*.}
    cp "$f" "$scratch/${dos^^}"
done
touch -d "2026-01-01 12:30" "$scratch"/*.*
puts=()
for f in "$scratch"/*.*; do
    puts+=(--put "$f")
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

mkdir -p docs
DISPLAY=$display python3 tests/dosbox/dosbox_run.py --window --stay --for 3 \
    --then "xwd -root -silent -display $display | convert xwd:- docs/screenshot.png" \
    "${puts[@]}" -- "CLS" "DIR" "CLOCK 70 1 1"
echo "wrote docs/screenshot.png"
