#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when any is missing.
# As root it installs them; otherwise it stops and prints the command to run.
# Usage: scripts/install-deps.sh [--bench | --peers]   (--peers: the benchmarks' and the
#        memory tools that scripts/peers.sh compares)
set -euo pipefail

packages=(cmake ninja-build g++ clang lld llvm googletest g++-mingw-w64-i686-posix wine wine32:i386
          libclang-rt-14-dev valgrind clang-format clang-tidy locales pkg-config libxml2-utils)
if [[ "${1:-}" == "--bench" ]]; then packages+=(libbenchmark-dev); fi
if [[ "${1:-}" == "--peers" ]]; then
  packages+=(libbenchmark-dev heaptrack google-perftools libgoogle-perftools-dev)
fi

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done
# node and npm run the validator of hoardex-leaks' SARIF output (the tests install it with
# npm ci); a node that brings its own npm is kept as it is.
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then missing+=(nodejs npm); fi
# Chromium renders hoardex-leaks' page headless in the tests (a screenshot looked at); a
# browser of the user's own on PATH, or named by KAVRO_CHROMIUM, is kept as it is.
if ! command -v chromium >/dev/null && ! command -v chromium-browser >/dev/null; then
  missing+=(chromium)
fi
needs_i386=0
if ! dpkg --print-foreign-architectures | grep -qx i386; then needs_i386=1; fi
if [[ ${#missing[@]} -eq 0 && $needs_i386 -eq 0 ]]; then exit 0; fi

command="dpkg --add-architecture i386 && apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y ${missing[*]}"
if [[ $(id -u) -ne 0 ]]; then
  echo "Missing packages: ${missing[*]:-(i386 architecture)}" >&2
  echo "Run as root: $command" >&2
  exit 1
fi
echo "Installing: ${missing[*]:-(i386 architecture)}"
dpkg --add-architecture i386
apt-get update -q
DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}"
