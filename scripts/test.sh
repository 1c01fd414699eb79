#!/usr/bin/env bash
# Runs every test: formatting, then the native build, the sanitizer build and the
# Windows build under Wine. Installs what is missing first (as root).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
scripts/check-format.sh

cmake --workflow --preset linux
cmake --workflow --preset linux-asan

cmake --preset windows
cmake --build --preset windows
scripts/wine-server.sh start build/windows
trap 'scripts/wine-server.sh stop build/windows' EXIT
ctest --preset windows
