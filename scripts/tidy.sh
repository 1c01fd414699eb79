#!/usr/bin/env bash
# Runs clang-tidy with the repository's .clang-tidy over the module's own sources,
# with the compile commands of the native build (less the flags only GCC knows).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset linux -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
mkdir -p build/tidy
sed 's/ -fno-gnu-unique//g' build/linux/compile_commands.json > build/tidy/compile_commands.json
mapfile -t files < <(git ls-files -- 'module/*.cpp' 'factory/*.cpp' 'component/*.cpp' \
                                      'log/*.cpp' 'allocator/*.cpp' 'platform/*.cpp')
clang-tidy -p build/tidy --quiet "${files[@]}"
