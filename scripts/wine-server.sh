#!/usr/bin/env bash
# Starts or stops the persistent Wine server of a Windows build's own prefix.
# Usage: scripts/wine-server.sh start|stop <build dir>
#
# Started before the tests, the server and the booted prefix serve every test process
# (about 0.05 s each instead of 3 s), and Wine's services do not inherit the test
# runner's pipes, which would keep it waiting for them.
set -euo pipefail
action=$1
build_dir=$(cd "$2" && pwd)
export WINEPREFIX="$build_dir/wineprefix" WINEARCH=win32 WINEDEBUG=-all
case "$action" in
  start)
    mkdir -p "$WINEPREFIX"
    wineserver -p </dev/null >/dev/null 2>&1 &
    wine cmd /c exit </dev/null >/dev/null 2>&1
    ;;
  stop)
    wineserver -k </dev/null >/dev/null 2>&1 || true
    ;;
  *)
    echo "usage: $0 start|stop <build dir>" >&2
    exit 2
    ;;
esac
