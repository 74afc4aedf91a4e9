#!/usr/bin/env bash
# The interop stage: carries every example and a set of generated skeletons into glTF (.gltf,
# .glb) and BVH with a Linux rigmint and checks them with the tools people import them with:
#   - the Khronos glTF validator (npm package gltf-validator, pinned in scripts/interop/) must
#     report no error and no warning;
#   - Blender imports each file headless and scripts/interop/check_blender.py compares the
#     armature with the scene the plug-in wrote;
#   - assimp reads each file and finds the number of bones the file should hold;
#   - skeletons drawn in Blender itself (scripts/interop/draw_in_blender.py) and saved with both
#     of its OBJ exporters, at their defaults and with Up = Z, come back from every export, plain
#     and with --tree, on the edges drawn (scripts/interop/check_roundtrip.py);
#   - characters bound to their bones (skinned glTF): the validator, Blender
#     (scripts/interop/check_skin_blender.py: an armature modifier, a vertex group per bone with
#     the file's weights, posed vertices where linear blend skinning puts them) and three.js's
#     GLTFLoader (scripts/interop/check_skin_three.mjs: a SkinnedMesh with a Skeleton of every
#     joint);
#   - three.js's GLTFLoader (npm package three, pinned beside the validator) loads each .glb and
#     keeps every joint's name (scripts/interop/three_names.mjs).
# Installs what it lacks (Debian packages; the validator and three.js into
# build/interop/node_modules).
#
# Environment: JOBS (parallel build jobs, default: all cores).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

# ---- Packages ------------------------------------------------------------------------------
scripts/install-packages.sh test-interop cmake ninja-build g++ python3 \
  libtinygltf-dev nlohmann-json3-dev blender python3-numpy assimp-utils libeigen3-dev
# Node may come from elsewhere than Debian (with its own npm, which Debian's npm would fight):
# install Debian's only where there is none.
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  scripts/install-packages.sh test-interop nodejs npm
fi

stage=$root/build/interop
mkdir -p "$stage"

echo "== glTF validator and three.js (npm ci, pinned by scripts/interop/package-lock.json)"
cp scripts/interop/package.json scripts/interop/package-lock.json "$stage/"
(cd "$stage" && npm ci --no-audit --no-fund --ignore-scripts --loglevel=error >/dev/null)

echo "== rigmint: configure and build (build/interop/build)"
cmake -S . -B "$stage/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DRIGMINT_WERROR=ON \
  -DRIGMINT_TESTS=OFF -DRIGMINT_BENCHMARKS=OFF >/dev/null
cmake --build "$stage/build" -j "${JOBS:-$(nproc)}" --target rigmint
rigmint=$stage/build/rigmint

# ---- Files ---------------------------------------------------------------------------------
files=$stage/files
rm -rf "$files"
mkdir -p "$files"
python3 scripts/interop/make_skeletons.py "$files/generated"
# NAME INPUT [OPTIONS]: the scene and its three exports, all as NAME.*
cases=()
add_case() {
  local name=$1 input=$2
  shift 2
  "$rigmint" convert "$input" -o "$files/$name.lws" "$@" >/dev/null
  for ext in gltf glb bvh; do
    "$rigmint" convert "$input" -o "$files/$name.$ext" "$@" >/dev/null
  done
  cases+=("$name")
}
for input in examples/*.obj examples/*.lwo; do
  case $input in examples/character.*) continue ;; esac  # a mesh beside its skeleton: below
  add_case "$(basename "${input%.*}")-$(echo "${input##*.}")" "$input"
done
add_case character-skeleton-obj examples/character.obj --select Skeleton
add_case character-skeleton-lwo examples/character.lwo --layer 2
for input in "$files"/generated/*.obj; do
  add_case "$(basename "${input%.obj}")" "$input"
done
for name in tree root-star separate; do
  add_case "$name-half" "$files/generated/$name.obj" --transform-rate 0.5
done
echo "== ${#cases[@]} rigs, $((${#cases[@]} * 3)) exports"

# Skeletons drawn in Blender (fixed seed), each saved four ways, each OBJ converted into every
# export, plain and with --tree: DRAWING-EXPORTER-UP-MODE.EXT, and one line per export for
# check_roundtrip.py.
drawn=$files/drawn
echo "== Drawing skeletons in Blender"
PATH=/usr/bin:/bin blender -b --factory-startup --python-exit-code 1 \
  --python scripts/interop/draw_in_blender.py -- "$drawn" 19 >"$stage/blender-draw.log" 2>&1 ||
  { tail -20 "$stage/blender-draw.log"; exit 1; }
grep '^drew' "$stage/blender-draw.log"
roundtrips=$stage/roundtrips.txt
: >"$roundtrips"
: >"$stage/convert-drawn.log"
drawn_gltfs=()
for obj in "$drawn"/*.obj; do
  base=${obj%.obj}
  up=()
  [[ $base == *-z ]] && up=(--up z)
  for mode in plain tree; do
    tree=()
    [ "$mode" = tree ] && tree=(--tree)
    for ext in gltf glb bvh; do
      # Warnings (of split hierarchies, plain) go to the log.
      if ! "$rigmint" convert "$obj" -o "$base-$mode.$ext" "${up[@]}" "${tree[@]}" >/dev/null \
        2>>"$stage/convert-drawn.log"; then
        tail -3 "$stage/convert-drawn.log"
        echo "test-interop: rigmint could not convert $obj into .$ext ($mode)" >&2
        exit 1
      fi
      echo "$base-$mode.$ext $drawn/$(basename "${base%-*-*}").json $mode" >>"$roundtrips"
    done
    drawn_gltfs+=("$base-$mode.gltf" "$base-$mode.glb")
  done
done
echo "== $(wc -l <"$roundtrips") exports of $(ls "$drawn"/*.obj | wc -l) OBJ files drawn in Blender"

failed=0
fail() {
  echo "test-interop: $*" >&2
  failed=1
}

# ---- Khronos validator ---------------------------------------------------------------------
echo "== glTF validator"
gltfs=()
for name in "${cases[@]}"; do gltfs+=("$files/$name.gltf" "$files/$name.glb"); done
node scripts/interop/validate.js "$stage/node_modules" "${gltfs[@]}" "${drawn_gltfs[@]}" ||
  fail "the glTF validator found faults"

# ---- three.js ------------------------------------------------------------------------------
echo "== three.js $(node -p "require('$stage/node_modules/three/package.json').version")"
glbs=()
for name in "${cases[@]}"; do glbs+=("$files/$name.glb"); done
for file in "${drawn_gltfs[@]}"; do [[ $file == *.glb ]] && glbs+=("$file"); done
node scripts/interop/three_names.mjs "$stage/node_modules" "${glbs[@]}" ||
  fail "three.js renamed joints"

# ---- Blender -------------------------------------------------------------------------------
# Blender's own Python must not pick up another one found on PATH.
echo "== Blender $(PATH=/usr/bin:/bin blender -b --factory-startup --version 2>/dev/null | head -1)"
for name in "${cases[@]}"; do
  for ext in gltf glb bvh; do
    log=$stage/blender-$name.$ext.log
    if PATH=/usr/bin:/bin blender -b --factory-startup --python-exit-code 1 \
      --python scripts/interop/check_blender.py -- "$files/$name.$ext" "$files/$name.lws" \
      >"$log" 2>&1; then
      grep '^check:' "$log"
    else
      grep -A20 '^check:' "$log" || tail -20 "$log"
      fail "Blender: $name.$ext"
    fi
  done
done

# The drawings, back in Blender: one Blender for all of them.
echo "== Blender: the drawings' round trips"
if PATH=/usr/bin:/bin blender -b --factory-startup --python-exit-code 1 \
  --python scripts/interop/check_roundtrip.py -- "$roundtrips" >"$stage/blender-roundtrip.log" 2>&1; then
  grep '^roundtrip:' "$stage/blender-roundtrip.log"
else
  grep '^roundtrip:' "$stage/blender-roundtrip.log" | grep -v ' bones on ' ||
    tail -20 "$stage/blender-roundtrip.log"
  fail "Blender: drawings do not come back as drawn"
fi

# ---- assimp --------------------------------------------------------------------------------
# assimp reads a file it finds no bones in just as well (exit 0, "Bones: 0"), so the figures are
# what is checked, read without post-processing (-r, which would drop the bones no vertex
# follows): a glTF's joints as bones, a BVH's joints and end sites as nodes.
echo "== assimp $(assimp version 2>/dev/null | grep -o 'Version [0-9.]*' | head -1)"
for name in "${cases[@]}"; do
  for ext in gltf glb bvh; do
    file=$files/$name.$ext
    read -r figure want < <(python3 scripts/interop/count_bones.py "$file")
    got=$(assimp info "$file" -r 2>/dev/null | sed -n "s/^$figure: *//p")
    if [ "$got" != "$want" ] || ! assimp info "$file" >/dev/null 2>&1; then
      fail "assimp: $name.$ext: ${got:-no} ${figure,,}, not $want"
    else
      echo "assimp: $name.$ext: $got ${figure,,}"
    fi
  done
done

# ---- Skinned characters -----------------------------------------------------------------------
# The bundled character with its skeleton as its own OBJ object and on its own LWO layer, and
# the OBJ skeleton bound to the LWO file's mesh (the same figure: LWO = OBJ with z turned).
echo "== skinned characters"
skinned=()
bind_case() {
  local name=$1
  shift
  for ext in glb gltf; do
    "$rigmint" convert "$@" -o "$files/skin-$name.$ext" >/dev/null 2>"$stage/skin-$name.$ext.err" ||
      { cat "$stage/skin-$name.$ext.err"; fail "rigmint: skin-$name.$ext"; }
  done
  skinned+=("$name")
}
bind_case character-obj examples/character.obj --select Skeleton --mesh-select Figure
bind_case character-lwo examples/character.lwo --layer 2 --mesh-layer 1
bind_case character-obj-lwo examples/character.obj --select Skeleton --mesh examples/character.lwo \
  --mesh-layer 1
bind_case biped-arms examples/biped.obj --mesh examples/character.obj --mesh-select ArmL \
  --mesh-select ArmR
bind_case character-no-tips examples/character.obj --select Skeleton --mesh-select Figure --no-tips
skins=()
for name in "${skinned[@]}"; do skins+=("$files/skin-$name.glb" "$files/skin-$name.gltf"); done
node scripts/interop/validate.js "$stage/node_modules" "${skins[@]}" ||
  fail "the glTF validator found faults in a skinned character"
node scripts/interop/check_skin_three.mjs "$stage/node_modules" "${skins[@]}" ||
  fail "three.js: a skinned character"
for name in "${skinned[@]}"; do
  log=$stage/blender-skin-$name.log
  if PATH=/usr/bin:/bin blender -b --factory-startup --python-exit-code 1 \
    --python scripts/interop/check_skin_blender.py -- "$files/skin-$name.glb" >"$log" 2>&1; then
    grep '^check:' "$log"
  else
    grep -A20 '^check:' "$log" || tail -20 "$log"
    fail "Blender: skin-$name.glb"
  fi
done

if ((failed)); then
  echo "test-interop: FAILED" >&2
  exit 1
fi
echo "test-interop: every export passed the validator, Blender, assimp and three.js; every skinned character the validator, Blender and three.js"
