#!/usr/bin/env bash
# Draws the pictures of the examples that the README and docs/manual.md show (docs/*.png) with a freshly built
# rigmint (preset dev). Run it again after changing the examples or the preview's drawing, and
# commit what it writes.
#
# Environment: JOBS (parallel build jobs, default: all cores).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/bootstrap.sh
cmake --preset dev >/dev/null
cmake --build --preset dev -j "${JOBS:-$(nproc)}" --target rigmint rigmint_plugin rigmint_preview_png
mkdir -p docs
for name in biped hand tree unmerged split; do
  build-dev/rigmint preview "examples/$name.obj" --size 1000x800 -o "docs/$name.png"
done
# The bundled character, its mesh coloured by the bone that moves each vertex most.
build-dev/rigmint preview examples/character.obj --select Skeleton --mesh-select Figure \
  --size 1000x800 --no-labels -o docs/character.png
