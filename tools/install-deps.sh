#!/usr/bin/env bash
# Installs from Debian what a purpose needs; does nothing when everything is
# there already.
#   install-deps.sh run    building CLOCK.EXE and running it in DOSBox
#   install-deps.sh [test] that, and the test and fuzz tool chains
#   install-deps.sh benchmark  running, GoogleTest and unicorn (the figures
#                          come from the emulated CPU, built with the tests)
#   install-deps.sh screenshot  running, faketime, Xvfb and xwd
#   install-deps.sh fuzz   the clang build of the command-line fuzzer
#   install-deps.sh web    building CLOCK.EXE and the browser page
#   install-deps.sh browsers  that, and the browser engines the page is tested in
# The test, web and browsers purposes also install the npm packages of package.json,
# at the versions its lock file pins.
set -euo pipefail
# nasm assembles the SNAP.COM that takes the headless screen.
run=(cmake make g++ g++-multilib dosbox python3 nasm)
# GoogleTest and unicorn: the emulated-CPU tests, which the benchmark is built with.
emulated=(libgtest-dev libunicorn-dev pkg-config)
# libFuzzer and the sanitizers come with clang's runtime package.
fuzz=(cmake make clang libclang-rt-14-dev)
# The engines the page is tested in: Chromium, Firefox, and WebKitGTK
# through its WebDriver (its MiniBrowser comes with the library), which
# needs an X display: Xvfb.
engines=(nodejs chromium firefox-esr webkit2gtk-driver xvfb)
# Xvfb and xwd: a test looks at what DOSBox's window shows. nodejs runs
# DOSBox-X in WebAssembly and builds the page; brotli and zopfli compress the
# page's large files. QEMU, with the SeaBIOS and SeaVGABIOS it ships, is the PC
# with a real BIOS.
test=("${run[@]}" "${emulated[@]}" "${fuzz[@]}" faketime xvfb x11-apps brotli zopfli "${engines[@]}" qemu-system-x86 seabios)
screenshot=("${run[@]}" faketime xvfb x11-apps)
benchmark=("${run[@]}" "${emulated[@]}")
web=("${run[@]}" nodejs brotli zopfli)
browsers=("${run[@]}" brotli zopfli "${engines[@]}")
case ${1:-} in
    run) packages=("${run[@]}") ;;
    test | "") packages=("${test[@]}") ;;
    screenshot) packages=("${screenshot[@]}") ;;
    benchmark) packages=("${benchmark[@]}") ;;
    web) packages=("${web[@]}") ;;
    fuzz) packages=("${fuzz[@]}") ;;
    browsers) packages=("${browsers[@]}") ;;
    *) echo "usage: $0 [run|test|screenshot|benchmark|web|fuzz|browsers]" >&2; exit 2 ;;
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

case ${1:-test} in
    test | web | browsers)
        # Some Debian-based machines ship npm apart from nodejs.
        if ! command -v npm >/dev/null; then
            apt-get update
            DEBIAN_FRONTEND=noninteractive apt-get install -y npm
        fi
        # npm ci only when the lock file is newer than what it installed.
        root=$(cd "$(dirname "$0")/.." && pwd)
        if [ ! -f "$root/node_modules/.package-lock.json" ] ||
           [ "$root/package-lock.json" -nt "$root/node_modules/.package-lock.json" ]; then
            (cd "$root" && npm ci --no-audit --no-fund)
        fi
        ;;
esac
