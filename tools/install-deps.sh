#!/usr/bin/env bash
# Installs from Debian what a purpose needs; does nothing when everything is
# there already.
#   install-deps.sh run    building CLOCK.EXE and running it in DOSBox
#   install-deps.sh [test] that, and the test and fuzz tool chains
#   install-deps.sh screenshot  running, faketime, Xvfb and xwd
set -euo pipefail
# nasm assembles the SNAP.COM that takes the headless screen; zip packs the
# release, which every build makes.
run=(cmake make g++ g++-multilib dosbox python3 nasm zip)
# Xvfb and xwd: a test looks at what DOSBox's window shows.
test=("${run[@]}" libgtest-dev libunicorn-dev pkg-config faketime clang libclang-rt-14-dev xvfb x11-apps)
screenshot=("${run[@]}" faketime xvfb x11-apps)
case ${1:-} in
    run) packages=("${run[@]}") ;;
    test | "") packages=("${test[@]}") ;;
    screenshot) packages=("${screenshot[@]}") ;;
    *) echo "usage: $0 [run|test|screenshot]" >&2; exit 2 ;;
esac
missing=()
for p in "${packages[@]}"; do
    dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "installing from Debian: ${missing[*]}"
    apt-get update
    DEBIAN_FRONTEND=noninteractive apt-get install -y "${missing[@]}"
    echo "installed: ${missing[*]}"
fi
