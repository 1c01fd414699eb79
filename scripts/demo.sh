#!/usr/bin/env bash
# Builds and runs the demo host: natively, or with --wine the real Hoardex.dll under
# Wine. Installs what is missing first (as root).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

if [[ "${1:-}" == "--wine" ]]; then
  cmake --preset windows >/dev/null
  cmake --build --preset windows --target demo_host >/dev/null
  scripts/wine-server.sh start build/windows
  trap 'scripts/wine-server.sh stop build/windows' EXIT
  build/windows/wine-run.sh build/windows/demo/demo_host.exe
else
  cmake --preset linux >/dev/null
  cmake --build --preset linux --target demo_host >/dev/null
  build/linux/demo/demo_host
fi
