#!/usr/bin/env bash
# Installs what the build needs and is missing (Debian packages). Safe to run again.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-packages.sh bootstrap cmake ninja-build g++ binutils libgtest-dev libgmock-dev libbenchmark-dev \
  pkg-config libcairo2-dev fonts-dejavu-core libtinygltf-dev nlohmann-json3-dev \
  libeigen3-dev groff-base
