#!/usr/bin/env bash
# The Windows stage: builds rigmint.p and rigmint.exe for 32-bit Windows (preset win32) and a
# Linux rigmint, runs both on the same inputs with the same options, the Windows one under Wine,
# and requires the same scene bytes, the same exit status and the same messages. Installs the
# cross compiler and Wine when they are missing (Debian packages). Exits non-zero on any
# difference.
#
# Environment: JOBS (parallel build jobs, default: all cores).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

# ---- Packages ------------------------------------------------------------------------------
scripts/install-packages.sh test-wine cmake ninja-build g++ binutils python3 \
  g++-mingw-w64-i686-win32 mingw-w64-i686-dev binutils-mingw-w64-i686 wine wine32:i386 \
  libtinygltf-dev nlohmann-json3-dev libeigen3-dev

jobs=(-j "${JOBS:-$(nproc)}")

# ---- Builds --------------------------------------------------------------------------------
echo "== win32: configure and build"
cmake --preset win32 >/dev/null
cmake --build --preset win32 "${jobs[@]}"
win_exe=$root/build/win32/rigmint.exe
win_module=$root/build/win32/rigmint.p

echo "== linux: configure and build (build/wine-linux)"
linux_build=$root/build/wine-linux
cmake -S . -B "$linux_build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DRIGMINT_WERROR=ON \
  -DRIGMINT_TESTS=OFF -DRIGMINT_BENCHMARKS=OFF >/dev/null
cmake --build "$linux_build" "${jobs[@]}" --target rigmint trig_dump bind_dump
linux_exe=$linux_build/rigmint

echo "== rigmint.p: exports and imports"
i686-w64-mingw32-objdump -p "$win_module" |
  sed -n -e 's/^\tDLL Name: /  imports /p' -e '/^\[Ordinal\/Name Pointer\] Table/,/^$/s/^\t\[ *[0-9]*\] /  exports /p'
cmake -DOBJDUMP=i686-w64-mingw32-objdump -DMODULE="$win_module" \
  -P cmake/check_pe_exports.cmake

# ---- Wine ----------------------------------------------------------------------------------
export WINEPREFIX=$root/build/win32/wineprefix
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="  # no offer to install .NET or a browser engine
mkdir -p "$WINEPREFIX"
trap 'wineserver -k 2>/dev/null || true' EXIT  # stops this prefix's server however we end
# One server for the whole stage instead of one per run (one may be running already).
wineserver -p 2>/dev/null || true
prefix_start=$SECONDS
# The first run fills the prefix; what Wine says while doing so is kept apart.
if ! wine "$win_exe" --version >"$WINEPREFIX/first-run.log" 2>&1; then
  cat "$WINEPREFIX/first-run.log"
  echo "test-wine: rigmint.exe does not run under Wine" >&2
  exit 1
fi
echo "== wine: prefix ready in $((SECONDS - prefix_start)) s"

# ---- Inputs --------------------------------------------------------------------------------
# Each side runs in its own copy of the same folder layout, with the same relative paths, so
# that the messages (which name the paths) can be compared as they are.
stage=$root/build/win32/wine-stage
rm -rf "$stage"
for side in linux wine; do
  mkdir -p "$stage/$side/work"
  cp examples/*.obj examples/*.lwo "$stage/$side/work/"
done
inputs=$stage/inputs
mkdir -p "$inputs"
skeletons=()
for size_seed in 1:1 2:5 17:2 300:3 4000:4 20000:5; do
  n=${size_seed%%:*} seed=${size_seed##*:}
  name=skeleton_${n}_$seed.obj
  python3 bench/make_skeleton.py --segments "$n" --seed "$seed" -o "$inputs/$name"
  skeletons+=("$name")
done
# Damaged: a malformed number on line 3.
printf 'v 0 0 0\nv 1 0 0\nv 2 y 0\nl 1 2 3\n' >"$inputs/damaged.obj"
# Three chains from three points at one place, one of them with a segment of no length.
printf 'v 0 1 0\nv 1 2 0\nv 0 1 0\nv -1 2 0\nv 0 1 0\nv 0 0 0\nv 0 0 0\nl 1 2\nl 3 4\nl 5 6 7\n' \
  >"$inputs/unmerged.obj"
for side in linux wine; do cp "$inputs"/*.obj "$stage/$side/work/"; done
# Scenes of other writers: turned bones whose rest pose takes sines and cosines.
other_scenes=(tests/fuzz/seeds/export/{beyond_float,far_joint,matched_to_no_direction,short_bone}.lws
  tests/fuzz/seeds/scene_reader/other_writer.lws)
for side in linux wine; do cp "${other_scenes[@]}" "$stage/$side/work/"; done

# ---- Running and comparing -----------------------------------------------------------------
checks=0
failed=()  # the names of the checks that failed

# Runs one side's rigmint in its folder; leaves status, stdout and stderr (CR LF as LF, as
# Windows writes text) in $stage/<side>.{rc,out,err}.
run_side() {
  local side=$1
  shift
  local program
  if [ "$side" = linux ]; then program=("$linux_exe"); else program=(wine "$win_exe"); fi
  local rc=0
  (cd "$stage/$side/work" && "${program[@]}" "$@") \
    >"$stage/$side.out.raw" 2>"$stage/$side.err.raw" || rc=$?
  echo "$rc" >"$stage/$side.rc"
  tr -d '\r' <"$stage/$side.out.raw" >"$stage/$side.out"
  tr -d '\r' <"$stage/$side.err.raw" >"$stage/$side.err"
}

fail() {
  echo "  FAIL $1: $2"
}

# Counts a check that ran; `ok` 0 marks it failed.
tally() {
  checks=$((checks + 1))
  if (($2 == 0)); then failed+=("$1"); else echo "  ok $1"; fi
}

# check NAME EXPECTED_STATUS SCENE [ARG...]: runs rigmint ARG... on both sides and requires the
# expected status on both, the same stdout and stderr, and the same bytes in SCENE (relative to
# the work folder; "-" for none), or its absence on both sides when the run fails.
check() {
  local name=$1 expected=$2 scene=$3
  shift 3
  local side ok=1
  for side in linux wine; do run_side "$side" "$@"; done
  for side in linux wine; do
    if [ "$(cat "$stage/$side.rc")" != "$expected" ]; then
      fail "$name" "$side exited with $(cat "$stage/$side.rc"), expected $expected: $(head -c 300 "$stage/$side.err")"
      ok=0
    fi
  done
  for stream in out err; do
    if ! cmp -s "$stage/linux.$stream" "$stage/wine.$stream"; then
      fail "$name" "std$stream differs: $(diff "$stage/linux.$stream" "$stage/wine.$stream" | head -5 | tr '\n' ' ')"
      ok=0
    fi
  done
  if [ "$scene" != - ]; then
    local l=$stage/linux/work/$scene w=$stage/wine/work/$scene
    if [ -e "$l" ] && [ -e "$w" ]; then
      cmp -s "$l" "$w" || { fail "$name" "$scene differs: $(cmp "$l" "$w" 2>&1 | head -1)"; ok=0; }
    elif [ -e "$l" ] || [ -e "$w" ]; then
      fail "$name" "$scene written on one side only"
      ok=0
    elif [ "$expected" = 0 ]; then
      fail "$name" "$scene written on neither side"
      ok=0
    fi
  fi
  tally "$name" "$ok"
}

# Like check, but the stderr of both sides need only agree up to the system's own reason, which
# follows `marker`.
check_reason() {
  local name=$1 expected=$2 marker=$3
  shift 3
  local side ok=1 prefix=()
  for side in linux wine; do
    run_side "$side" "$@"
    if [ "$(cat "$stage/$side.rc")" != "$expected" ]; then
      fail "$name" "$side exited with $(cat "$stage/$side.rc"), expected $expected"
      ok=0
    fi
    local err
    err=$(cat "$stage/$side.err")
    [[ "$err" == *"$marker"* ]] || { fail "$name" "$side did not say '$marker': $err"; ok=0; }
    prefix+=("${err%%"$marker"*}")
  done
  if [ "${prefix[0]}" != "${prefix[1]}" ]; then
    fail "$name" "messages differ before the reason: '${prefix[0]}' vs '${prefix[1]}'"
    ok=0
  fi
  tally "$name" "$ok"
}

# The bones' own options, set away from every default.
styled=(--control-color Red --control-active on --control-visible off --control-length 0.25
  --transform-color 6 --transform-active yes --transform-visible no --transform-rate 0.5)
# Lengths whose digits the formatter has to round.
odd=(--control-length 123.456789 --transform-rate 0.001 --control-color purple)

echo "== scenes"
for input in hand.obj hand_lwo2.lwo hand_lwob.lwo biped.obj biped.lwo tree.obj; do
  base=${input%.*}_${input##*.}
  check "$input" 0 "$base.lws" convert "$input" -o "$base.lws"
  check "$input styled" 0 "${base}_styled.lws" convert "$input" -o "${base}_styled.lws" "${styled[@]}"
  check "$input odd lengths" 0 "${base}_odd.lws" convert "$input" -o "${base}_odd.lws" "${odd[@]}"
done
check "default scene name" 0 tree.lws convert tree.obj
check "biped.obj --select Left" 0 biped_left.lws convert biped.obj --select Left -o biped_left.lws
check "biped.obj --select Arm --select Spine" 0 biped_arm_spine.lws \
  convert biped.obj --select Arm --select Spine -o biped_arm_spine.lws
check "biped.lwo --select Leg" 0 biped_lwo_leg.lws convert biped.lwo --select Leg -o biped_lwo_leg.lws
check "biped.lwo --layer 2" 0 biped_layer2.lws convert biped.lwo --layer 2 -o biped_layer2.lws
check "hand_lwo2.lwo --select Thumb" 0 hand_thumb.lws \
  convert hand_lwo2.lwo --select Thumb -o hand_thumb.lws
check "--select of a missing name" 2 hand_none.lws convert hand.obj --select Nobody -o hand_none.lws
for input in "${skeletons[@]}"; do
  check "$input" 0 "${input%.obj}.lws" convert "$input"
done
check "${skeletons[3]} styled" 0 styled_skeleton.lws \
  convert "${skeletons[3]}" -o styled_skeleton.lws "${styled[@]}"

echo "== inspect and weld"
check "inspect biped.obj" 0 - inspect biped.obj
check "inspect biped.lwo --json" 0 - inspect biped.lwo --json
check "inspect unmerged.obj" 0 - inspect unmerged.obj
check "inspect unmerged.obj --weld --json" 0 - inspect unmerged.obj --weld --json
check "inspect a scene" 0 - inspect tree_obj.lws --json
check "inspect ${skeletons[4]} --weld-distance" 0 - inspect "${skeletons[4]}" --weld-distance 0.05
check "convert --weld" 0 welded.lws convert unmerged.obj --weld -o welded.lws

echo "== exports (glTF, GLB, BVH)"
for input in biped.obj tree.obj "${skeletons[3]}"; do
  for ext in gltf glb bvh; do
    check "$input -> $ext" 0 "${input%.*}.$ext" convert "$input" -o "${input%.*}.$ext"
    check "$input -> $ext at rate 0.5" 0 "${input%.*}_half.$ext" \
      convert "$input" -o "${input%.*}_half.$ext" --transform-rate 0.5
  done
done

echo "== exports of other writers' scenes (turned rest poses)"
for scene in "${other_scenes[@]}"; do
  name=$(basename "$scene" .lws)
  for ext in gltf glb bvh; do
    check "$name.lws -> $ext" 0 "$name.$ext" export "$name.lws" -o "$name.$ext"
  done
done

echo "== characters bound to their bones (skinned glTF)"
check "character.obj bound -> glb" 0 character.glb \
  convert character.obj --select Skeleton --mesh-select Figure -o character.glb
check "character.lwo bound -> gltf" 0 character_lwo.gltf \
  convert character.lwo --layer 2 --mesh-layer 1 -o character_lwo.gltf
check "inspect character.obj --json with its mesh" 0 - \
  inspect character.obj --select Skeleton --mesh-select Figure --json
check "a mesh naming no face" 2 - convert character.obj --select Skeleton --mesh-select Skeleton -o none.glb

echo "== replacing an existing scene"
check "first scene" 0 again.lws convert hand.obj -o again.lws
first=$(cksum <"$stage/wine/work/again.lws")
check "second scene over the first" 0 again.lws convert tree.obj -o again.lws "${styled[@]}"
check "the same scene written fresh" 0 fresh.lws convert tree.obj -o fresh.lws "${styled[@]}"
ok=1
if [ "$(cksum <"$stage/wine/work/again.lws")" = "$first" ] ||
  ! cmp -s "$stage/wine/work/again.lws" "$stage/wine/work/fresh.lws"; then
  fail "replaced" "the second run did not replace the scene under Wine"
  ok=0
fi
leftovers=$(find "$stage/wine/work" -name '*rigmint-tmp*' | head -3)
if [ -n "$leftovers" ]; then
  fail "replaced" "temporary files left behind: $leftovers"
  ok=0
fi
tally "replaced" "$ok"

echo "== the scene to standard output"
# Compared as raw bytes: a standard output in text mode would turn each CR LF into CR CR LF.
ok=1
for side in linux wine; do run_side "$side" convert hand.obj -o -; done
for side in linux wine; do
  if [ "$(cat "$stage/$side.rc")" != 0 ]; then fail "-o -" "$side exited with $(cat "$stage/$side.rc")"; ok=0; fi
  if ! cmp -s "$stage/$side.out.raw" "$stage/$side/work/hand_obj.lws"; then
    fail "-o -" "$side's standard output is not the scene it writes to a file"
    ok=0
  fi
done
cmp -s "$stage/linux.err" "$stage/wine.err" || { fail "-o -" "stderr differs"; ok=0; }
tally "-o -" "$ok"

echo "== preview pictures"
# SVG is text the preview writes itself, numbers and all: both builds must write the same bytes.
# PNG is drawn by a module only Linux builds have.
for input in hand.obj biped.obj tree.obj unmerged.obj split.obj; do  # the last two: warnings, hierarchies
  check "preview $input" 0 "${input%.obj}.svg" preview "$input" -o "${input%.obj}.svg"
done
check "preview of a scene" 0 tree_scene.svg preview tree.lws -o tree_scene.svg --size 640x480
check "convert --preview" 0 hand_preview.svg convert hand.obj -o hand_p.lws --preview hand_preview.svg

echo "== errors"
check "damaged input" 2 damaged.lws convert damaged.obj
check "missing input" 2 - convert nothing.obj -o nothing.lws
check "scene in a missing folder" 1 nowhere/scene.lws convert hand.obj -o nowhere/scene.lws
check "a folder as scene" 2 - convert hand.obj -o .
check "the input as scene" 2 - convert hand.obj -o ../work/hand.obj
check "unknown option" 2 - convert hand.obj --colour Red
check "bad number" 2 - convert hand.obj --control-length 1e3
check "missing module" 1 - convert hand.obj --plugin no-such-module.p -o m.lws
check_reason "not a module" 1 "can not load the module: " convert hand.obj --plugin hand.obj -o m.lws

echo "== trigonometry, segment bones and automatic weights, bit for bit"
# trig_dump prints the bits of the plug-in's sine, cosine and arc sine and the scene numbers of
# a fixed set of segment bones, bind_dump those of the automatic weights of a few fixed meshes;
# both builds must print the same.
for dump in trig_dump bind_dump; do
  ok=1
  rc=0
  "$linux_build/tests/tools/$dump" >"$stage/$dump.linux" 2>"$stage/$dump.err" || rc=$?
  if [ "$rc" = 0 ]; then
    wine "$root/build/win32/tests/tools/$dump.exe" >"$stage/$dump.raw" 2>"$stage/$dump.err" ||
      rc=$?
    tr -d '\r' <"$stage/$dump.raw" >"$stage/$dump.wine"
  fi
  if [ "$rc" != 0 ]; then
    fail "$dump" "exited with $rc: $(head -c 300 "$stage/$dump.err")"
    ok=0
  elif ! cmp -s "$stage/$dump.linux" "$stage/$dump.wine"; then
    fail "$dump" "the bits differ: $(diff "$stage/$dump.linux" "$stage/$dump.wine" | head -3 | tr '\n' ' ')"
    ok=0
  fi
  tally "$dump" "$ok"
done

echo
if ((${#failed[@]})); then
  echo "test-wine: ${#failed[@]} of $checks checks FAILED:"
  printf '  %s\n' "${failed[@]}"
  exit 1
fi
echo "test-wine: all $checks checks passed: Windows and Linux agree byte for byte"
