#!/usr/bin/env bash
# Boots the browser page N times in one engine, a fresh browser each time,
# and prints how many boots reached DOS's prompt at once, after the page's
# own recovery, or not at all, with the median and largest time to it:
#   tools/page-boots.sh chromium|chromium-nojspi|firefox|webkit N
# Installs what it needs and builds the page into $BUILD_DIR/web first
# (default build/web), as tools/web.sh --build-only does.
set -euo pipefail
cd "$(dirname "$0")/.."
# Our Python modules import one another by their path from here.
export PYTHONPATH=$PWD PYTHONDONTWRITEBYTECODE=1
usage() {
    echo "usage: $0 chromium|chromium-nojspi|firefox|webkit N" >&2
    exit 2
}
# Checked before the build, which would otherwise come first.
[ $# -eq 2 ] && [[ $2 =~ ^[1-9][0-9]*$ ]] || usage
case $1 in
    chromium | chromium-nojspi | firefox | webkit) ;;
    *) usage ;;
esac
tools/install-deps.sh browsers
tools/web.sh --build-only
exec python3 tests/browser/page_boots.py "$1" "$2" --site "${BUILD_DIR:-build}/web"
