#!/usr/bin/env bash
# Builds the page that runs CLOCK in a browser into $BUILD_DIR/web (default
# build/web) and serves it on 127.0.0.1, printing the address:
#   tools/web.sh [--build-only] [--port N]
# Installs what building it needs first (Debian packages, npm ci).
set -euo pipefail
cd "$(dirname "$0")/.."
# Our Python modules import one another by their path from here.
export PYTHONPATH=$PWD PYTHONDONTWRITEBYTECODE=1
build=${BUILD_DIR:-build}
build_only=false
port=()
usage() {
    echo "usage: $0 [--build-only] [--port N]" >&2
    exit 2
}
while [ $# -gt 0 ]; do
    case $1 in
        --build-only) build_only=true ;;
        --port)
            [[ $# -ge 2 && $2 =~ ^[0-9]+$ ]] || usage
            port=(--port "$2")
            shift
            ;;
        *) usage ;;
    esac
    shift
done

tools/install-deps.sh web
mkdir -p "$build"
log="$build/web-build.log"
echo "building the page in $build/web"
# Tests off: the page needs none of the test tool chains.
if ! { cmake -S . -B "$build" -DCLOCK_TESTS=OFF &&
       cmake --build "$build" -j"$(nproc)" --target clock_web; } >"$log" 2>&1; then
    cat "$log"
    echo "the build failed (log: $log)" >&2
    exit 1
fi
echo "built $build/web/index.html"
if $build_only; then
    exit 0
fi
exec python3 tools/page/web_server.py "$build/web" "${port[@]}"
