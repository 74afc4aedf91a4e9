#!/usr/bin/env bash
# Quick start: installs what is missing, builds, and converts the bundled hand skeleton.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/bootstrap.sh
if [ -f build/CMakeCache.txt ]; then
  cmake -S . -B build          # keeps the generator it was configured with
else
  cmake -S . -B build -G Ninja
fi
# The program, its modules, and the manual page and completion that `cmake --install` puts beside it.
cmake --build build --target rigmint rigmint_help_files

scene=build/hand.lws
build/rigmint convert examples/hand.obj -o "$scene"
echo "The scene is $(pwd)/$scene; build/rigmint --help lists the commands, build/rigmint help COMMAND one command's options."
