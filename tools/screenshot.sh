#!/usr/bin/env bash
# Writes docs/screenshot.png: DOSBox under Xvfb with the clock drawn over a
# directory listing. The same sources give the same picture on every run:
# DOSBox's time is faked from a fixed start, the files are dated alike, and
# HOLD.COM stops the machine once the clock shows a fixed time.
set -euo pipefail
cd "$(dirname "$0")/.."
# Our Python modules import one another by their path from here.
export PYTHONPATH=$PWD PYTHONDONTWRITEBYTECODE=1
build=${BUILD_DIR:-build}

tools/install-deps.sh screenshot
mkdir -p "$build"
cmake -S . -B "$build" -DCLOCK_TESTS=OFF >/dev/null
cmake --build "$build" --target clock_exe hold_com >/dev/null

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# Something to list: the project's own sources under DOS names.
puts=(--put "$build/CLOCK.EXE")
for f in clock/*.cpp clock/*.h installer/*.cpp installer/*.h; do
    base=$(basename "$f")
    stem=${base%.*}
    dos=$(printf '%s' "${stem//_/}" | cut -c1-8).${base##*.}
    cp "$f" "$scratch/${dos^^}"
    puts+=(--put "$scratch/${dos^^}")
done

# DOSBox's faked start is 12:34:56, so the clock soon shows 12:35:00.
mkdir -p docs
python3 tools/dosbox/dosbox_run.py --xvfb --stay --until HELD.TXT --timeout 60 \
    --date "2026-01-01 12:30" \
    --then 'xwd -root -silent | python3 tools/dosbox/xwd_to_png.py > docs/screenshot.png' \
    "${puts[@]}" --tool "$build/HOLD.COM" -- "CLS" "DIR" "CLOCK 70 1 1" "@HOLD 70 1 12:35:00"
echo "wrote docs/screenshot.png"
