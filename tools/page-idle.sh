#!/usr/bin/env bash
# Boots the browser page once in one engine and prints the processor time
# that all the browser's processes take at DOS's idle prompt, the page shown
# and then hidden, 20 s each, as cores:
#   tools/page-idle.sh chromium|chromium-nojspi|firefox|webkit
# Installs what it needs and builds the page into $BUILD_DIR/web first
# (default build/web), as tools/web.sh --build-only does. Other work on the
# machine shows in the figures: the load average is printed with them.
set -euo pipefail
cd "$(dirname "$0")/.."
# Our Python modules import one another by their path from here.
export PYTHONPATH=$PWD PYTHONDONTWRITEBYTECODE=1
usage() {
    echo "usage: $0 chromium|chromium-nojspi|firefox|webkit" >&2
    exit 2
}
[ $# -eq 1 ] || usage
case $1 in
    chromium | chromium-nojspi | firefox | webkit) ;;
    *) usage ;;
esac
tools/install-deps.sh browsers
tools/web.sh --build-only
exec python3 tests/browser/page_boots.py "$1" --idle --site "${BUILD_DIR:-build}/web"
