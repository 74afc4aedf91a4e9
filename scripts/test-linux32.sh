#!/usr/bin/env bash
# The 32-bit Linux stage: builds the plug-in, rigmint and every test as 32-bit x86 programs
# (gcc -m32, SSE2 arithmetic; preset linux32, folder build/linux32) and runs the whole suite.
# Installs what is missing from Debian: the i386 architecture, g++-multilib, and GoogleTest's
# 32-bit libraries (libgtest-dev:i386, libgmock-dev:i386, which install beside the 64-bit ones).
#
# Environment: JOBS (parallel build and test jobs, default: all cores).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-packages.sh test-linux32 cmake ninja-build g++ g++-multilib binutils \
  libgtest-dev:i386 libgmock-dev:i386 libtinygltf-dev nlohmann-json3-dev libeigen3-dev

jobs="${JOBS:-$(nproc)}"
echo "== linux32: configure, build, test"
cmake --preset linux32
cmake --build --preset linux32 -j "$jobs"
ctest --preset linux32 -j "$jobs"
