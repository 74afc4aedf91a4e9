#!/usr/bin/env bash
# Whole-process measure of the OBJ reader's peak memory on long statements: one p line of a
# million indices (a million one-point polygons), one l line of a million points, and, for
# comparison, the same million points on a million lines of their own. Each file is read whole
# by `rigmint convert FILE --layer 2`, which stops once it is read (the files have one layer),
# and the peak resident size (/usr/bin/time) is printed beside the file's size and the peak of
# reading an empty skeleton (the program alone).
#
# Usage: bash bench/reader_peak.sh [RIGMINT]   (default: a Release build in build/bench)
set -euo pipefail
cd "$(dirname "$0")/.."
rigmint=${1:-}
if [ -z "$rigmint" ]; then
  cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DRIGMINT_TESTS=OFF >/dev/null
  cmake --build build/bench -j2 --target rigmint >/dev/null
  rigmint=build/bench/rigmint
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 - "$work" <<'PY'
import sys
work = sys.argv[1]
n = 1_000_000
with open(f"{work}/empty.obj", "w") as f:
    f.write("v 0 0 0\n")
with open(f"{work}/p_line.obj", "w") as f:
    f.write("v 0 0 0\np" + " 1" * n + "\n")
with open(f"{work}/l_line.obj", "w") as f:
    f.write("v 0 0 0\nv 1 0 0\nl" + " 1 2" * (n // 2) + "\n")
with open(f"{work}/p_lines.obj", "w") as f:
    f.write("v 0 0 0\n" + "p 1\n" * n)
PY

printf '| file | bytes | peak memory |\n| --- | ---: | ---: |\n'
for name in empty p_line l_line p_lines; do
  file=$work/$name.obj
  # It ends with status 2 (no layer 2) once the file is read.
  /usr/bin/time -o "$work/peak" -f '%M' "$rigmint" convert "$file" --layer 2 >/dev/null 2>&1 || true
  peak=$(tail -1 "$work/peak")
  printf '| %s | %s | %.1f MB |\n' "$name.obj" "$(stat -c %s "$file")" "$(echo "$peak / 1000" | bc -l)"
done
