#!/usr/bin/env bash
# Automatic weights: our bone heat beside Blender's Automatic Weights on the same meshes and
# bones, in one run, and how close each comes to the other and to an artist's weights.
#
# Speed: figures of capsules (bench/bind_figure.py) of about 5,000, 20,000, 60,000 and 200,000
# vertices with 23 to 59 bones. For each: our binding's time (bench/bind_weights, the fastest of
# three runs, binding only: not reading the mesh), Blender's (the parent_set ARMATURE_AUTO call
# of bench/bind_blender.py, one run, not Blender's start nor building the mesh), their ratio,
# and our memory in bytes a vertex: the peak resident size of a binding run less that of a run
# that only reads the files, over the vertices.
#
# Quality (bench/bind_quality.py): on the figures up to 20,000 vertices our weights against
# Blender's; on the smallest figure at a hundredth of its size (Blender's fail there) what each
# gives against our weights at full size; on the two skinned characters of Debian's
# assimp-testmodels (models/X/BCN_Epileptic.X and Testwuson.X, converted by assimp, their bones
# set joint to joint by bench/bind_artist.py) ours and Blender's against the artist's.
#
#   bench/bind_bench.sh [--quick|--artist]
#     --quick: the two smaller figures only; --artist: only the comparison with the artists'.
#
# Environment: BENCH_DIR (default build/bind-bench).
set -euo pipefail
cd "$(dirname "$0")/.."
name=bind_bench
root=$PWD
quick=0 artist_only=0
[ "${1:-}" = --quick ] && quick=1
[ "${1:-}" = --artist ] && artist_only=1
scripts/install-packages.sh bind-bench cmake ninja-build g++ libeigen3-dev libbenchmark-dev python3 \
  blender assimp-utils assimp-testmodels time
out=${BENCH_DIR:-$root/build/bind-bench}
mkdir -p "$out"
log=$out/build.log
cmake -S . -B "$out/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DRIGMINT_TESTS=OFF >"$log" 2>&1 ||
  { tail -n 30 "$log"; exit 1; }
cmake --build "$out/build" -j6 --target bind_weights >>"$log" 2>&1 || { tail -n 30 "$log"; exit 1; }
tool=$out/build/bench/bind_weights
blender_run() {  # MESH BONES OUT: prints Blender's time in ms
  PATH=/usr/bin:/bin blender -b --factory-startup --python-exit-code 1 --python bench/bind_blender.py \
    -- "$@" 2>&1 | sed -n 's/^bind_blender: .*: \([0-9.]*\) ms.*/\1/p'
}
ours_run() {  # MESH BONES OUT: prints our time in ms
  "$tool" "$@" | sed -n 's/^bind_weights: .*: \([0-9.]*\) ms$/\1/p'
}
peak_kb() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -n 1; }
artists() {
  echo "== quality: ours and Blender's against artists' weights"
  for model in BCN_Epileptic Testwuson; do
    dir=$out/artist-$model
    mkdir -p "$dir"
    assimp export "/usr/share/assimp/models/X/$model.X" "$dir/model.dae" >"$dir/assimp.log" 2>&1
    PATH=/usr/bin:/bin blender -b --factory-startup --python-exit-code 1 --python bench/bind_artist.py \
      -- "$dir/model.dae" "$dir" >"$dir/artist.log" 2>&1 || { tail -n 20 "$dir/artist.log"; exit 1; }
    ours_run "$dir/figure.obj" "$dir/figure.bones" "$dir/rigmint.weights" >/dev/null
    blender_run "$dir/figure.obj" "$dir/figure.bones" "$dir/blender.weights" >/dev/null
    python3 bench/bind_quality.py "$dir/figure.obj" "$dir/figure.bones" "$dir/artist.weights" \
      "rigmint=$dir/rigmint.weights" "blender=$dir/blender.weights"
  done
}
if ((artist_only)); then
  artists
  exit 0
fi

sizes=("5000 1 0" "20000 3 0" "60000 5 0" "200000 5 2")
((quick)) && sizes=("${sizes[@]:0:2}")
echo "== speed (ms; ours: fastest of 3; Blender: 1 run)"
printf "  %8s %6s %10s %10s %7s %12s\n" vertices bones rigmint blender ratio bytes/vertex
for size in "${sizes[@]}"; do
  read -r vertices fingers toes <<<"$size"
  dir=$out/figure-$vertices
  python3 bench/bind_figure.py --vertices "$vertices" --fingers "$fingers" --toes "$toes" -o "$dir" >/dev/null
  set -- "$dir/figure.obj" "$dir/figure.bones"
  best=
  for _ in 1 2 3; do
    ms=$(ours_run "$@" "$dir/rigmint.weights")
    best=$(awk -v a="$ms" -v b="${best:-$ms}" 'BEGIN { print (a < b ? a : b) }')
  done
  theirs=$(blender_run "$@" "$dir/blender.weights")
  bind_kb=$(peak_kb "$tool" "$@" "$dir/rigmint.weights")
  load_kb=$(peak_kb "$tool" "$@" "$dir/rigmint.weights" --load-only)
  count=$(grep -c '^v ' "$1")
  bones=$(grep -c . "$2")
  printf "  %8d %6d %10.1f %10.1f %6.1f%% %12.0f\n" "$count" "$bones" "$best" "$theirs" \
    "$(awk -v a="$best" -v b="$theirs" 'BEGIN { print 100 * a / b }')" \
    "$(awk -v a="$bind_kb" -v b="$load_kb" -v n="$count" 'BEGIN { print (a - b) * 1024 / n }')"
done

echo "== quality: our weights against Blender's, on the figures"
for size in "${sizes[@]:0:2}"; do
  read -r vertices _ <<<"$size"
  dir=$out/figure-$vertices
  python3 bench/bind_quality.py "$dir/figure.obj" "$dir/figure.bones" "$dir/blender.weights" \
    "rigmint=$dir/rigmint.weights"
done

echo "== the 5,000-vertex figure at a hundredth of its size, against our weights at full size"
dir=$out/figure-small
python3 bench/bind_figure.py --vertices 5000 --fingers 1 --scale 0.01 -o "$dir" >/dev/null
ours_run "$dir/figure.obj" "$dir/figure.bones" "$dir/rigmint.weights" >/dev/null
blender_run "$dir/figure.obj" "$dir/figure.bones" "$dir/blender.weights" >/dev/null
python3 bench/bind_quality.py "$dir/figure.obj" "$dir/figure.bones" "$out/figure-5000/rigmint.weights" \
  "rigmint=$dir/rigmint.weights" "blender=$dir/blender.weights"

artists
