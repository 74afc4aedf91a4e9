#!/usr/bin/env bash
# Whole-process benchmark of the commands that read a scene back (inspect, inspect --json, export
# to BVH, glTF and GLB, preview to SVG and PNG), each beside `rigmint convert` of the skeleton the
# scene was converted from, measured as bench/convert_bench.sh measures convert: interleaved
# rounds (bench/interleave.py), every run started with the earlier runs' files on the disk
# (--settle), its input read through just before (--warm) and its output deleted after it
# (--discard); times are medians of the rounds, "spread" (slowest - fastest) / median, and every
# ratio is taken within each round, its median shown.
#
# Four tables, each of its own rounds:
#   sizes   at each size (tree skeletons of bench/make_skeleton.py): each command's time, its
#           ratio to convert, how it grows per doubling from the size before, and its peak
#           memory (the maximum resident size of one more run) in bytes a segment;
#   gltf    at --gltf-size: export to GLB and glTF beside convert; at the largest size the
#           refusal of a glTF that can not fit (exit status 2) beside inspect;
#   small   a small rig (examples/hand.obj): preview to PNG beside preview to SVG, each run 20
#           previews in one shell loop, and the PNG's cost beyond the SVG per preview;
#   shapes  at --shape-size: every command on each shape of make_skeleton.py --shape beside the
#           same command on a tree of as many segments.
#
# Usage: bash bench/commands_bench.sh [--sizes 100k,200k,500k,1M] [--runs N] [--gltf-size 50k]
#            [--shape-size 100k] [--shapes star,chain,spine,points,forest] [--tables sizes,...]
#            [--skip COMMAND_SHAPE,...]
# --skip leaves runs out of the shapes table (shown as "-"), e.g. --skip bvh_star.
# Sizes are segment counts, with k (thousand) or M (million) allowed. Builds in build/bench;
# everything else goes to a temporary folder that is removed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."

sizes=100k,200k,500k,1M
runs=5
gltf_size=50k
shape_size=100k
shapes=star,chain,spine,points,forest
tables=sizes,gltf,small,shapes
skip=""
while (($#)); do
  case $1 in
    --sizes) sizes=${2:?--sizes needs a list}; shift 2 ;;
    --runs) runs=${2:?--runs needs a number}; shift 2 ;;
    --gltf-size) gltf_size=${2:?--gltf-size needs a size}; shift 2 ;;
    --shape-size) shape_size=${2:?--shape-size needs a size}; shift 2 ;;
    --shapes) shapes=${2:?--shapes needs a list}; shift 2 ;;
    --tables) tables=${2:?--tables needs a list}; shift 2 ;;
    --skip) skip=${2:?--skip needs a list}; shift 2 ;;
    -h|--help) sed -n '2,27p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "commands_bench: unknown argument $1 (try --help)" >&2; exit 2 ;;
  esac
done
[[ $runs =~ ^[1-9][0-9]*$ ]] || { echo "commands_bench: --runs must be a positive number" >&2; exit 2; }

# count WORD: a segment count from 10k, 1M or 1000.
count() {
  [[ $1 =~ ^([1-9][0-9]*)([kKM]?)$ ]] || { echo "commands_bench: bad size '$1'" >&2; exit 2; }
  case ${BASH_REMATCH[2]} in
    k|K) echo $((BASH_REMATCH[1] * 1000)) ;;
    M) echo $((BASH_REMATCH[1] * 1000000)) ;;
    *) echo "${BASH_REMATCH[1]}" ;;
  esac
}
segments=()
IFS=, read -ra words <<< "$sizes"
for w in "${words[@]}"; do segments+=("$(count "$w")"); done
gltf_n=$(count "$gltf_size")
shape_n=$(count "$shape_size")
has() { [[ ,$tables, == *,$1,* ]]; }

scripts/bootstrap.sh
scripts/install-packages.sh commands_bench time python3

name=commands_bench
source bench/bench_lib.sh
build=build/bench
build_release "$build"
quietly cmake --build "$build" -j2 --target rigmint_preview_png
rigmint=$build/rigmint
png=1
[ -f "$build/rigmint-preview-png.so" ] || { png=0; echo "commands_bench: no PNG module; PNG left out"; }

tmp=$(mktemp -d "${TMPDIR:-/tmp}/commands_bench.XXXXXX")
trap 'rm -rf "$tmp"' EXIT

echo
echo "machine: $(nproc) cores, $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -1)," \
  "$(awk '/MemTotal/ { printf "%.1f GiB", $2 / 1048576 }' /proc/meminfo)," \
  "load $(cut -d' ' -f1-3 /proc/loadavg); median of $runs interleaved rounds"

# The commands, by label: what each runs on the scene S (written from the skeleton K), with O
# the output it writes.
commands=(inspect json bvh svg)
((png)) && commands+=(png)
command_words() {  # LABEL SCENE OUT
  case $1 in
    inspect) echo "$rigmint inspect $2" ;;
    json) echo "$rigmint inspect $2 --json" ;;
    bvh) echo "$rigmint export $2 -o $3.bvh" ;;
    glb) echo "$rigmint export $2 -o $3.glb" ;;
    gltf) echo "$rigmint export $2 -o $3.gltf" ;;
    svg) echo "$rigmint preview $2 -o $3.svg" ;;
    png) echo "$rigmint preview $2 -o $3.png" ;;
  esac
}
output_of() {  # LABEL OUT: the file the command writes, if any
  case $1 in
    inspect|json) echo "" ;;
    *) echo "$2.$1" ;;
  esac
}
# timed LABEL SCENE OUT: the words of one run of the command, for interleave.py.
timed() {
  local out
  out=$(output_of "$1" "$3")
  echo "--label $4 ${out:+--discard $out} --warm $2 -- $(command_words "$1" "$2" "$3") ;"
}
# skeleton N SHAPE: writes the skeleton and its scene; prints the skeleton's path.
skeleton() {
  local obj=$tmp/$2-$1.obj
  python3 bench/make_skeleton.py --segments "$1" --shape "$2" -o "$obj"
  "$rigmint" convert "$obj" -o "$tmp/$2-$1.lws" > /dev/null 2>&1
  echo "$obj"
}
# peak_kb WORDS...: the peak resident size of one run, in kilobytes.
peak_kb() {
  /usr/bin/time -f %M -o "$tmp/peak.txt" "$@" > /dev/null 2>&1 || true
  cat "$tmp/peak.txt"
}
# per_doubling RATIO N1 N2: the growth of a time from N1 to N2 segments, per doubling.
per_doubling() {
  awk -v r="$1" -v a="$2" -v b="$3" 'BEGIN { printf "%.2f", exp(log(r) / (log(b / a) / log(2))) }'
}
value() { local v=$1; echo "${!v}"; }
# quiet_measure ARGS...: measure, with the warnings the commands give about their inputs left out.
quiet_measure() {
  measure "$@" 2> >(grep -v ': warning: ' >&2)
}

if has sizes; then
  echo
  echo "sizes: each command beside convert of the same skeleton (x convert), its growth per doubling"
  echo "from the size above (x/doubling), and its peak memory in bytes a segment"
  args=()
  for n in "${segments[@]}"; do
    skeleton "$n" tree > /dev/null
    s=$tmp/tree-$n.lws
    args+=(--label "c$n" --discard "$tmp/out-$n.lws" --warm "$tmp/tree-$n.obj" -- "$rigmint" convert "$tmp/tree-$n.obj" -o "$tmp/out-$n.lws" \;)
    for c in "${commands[@]}"; do
      # shellcheck disable=SC2207
      args+=($(timed "$c" "$s" "$tmp/out-$n" "$c$n"))
      args=(--ratio "$c$n/c$n" "${args[@]}")
    done
  done
  previous=""
  for n in "${segments[@]}"; do
    if [ -n "$previous" ]; then
      args=(--ratio "c$n/c$previous" "${args[@]}")
      for c in "${commands[@]}"; do args=(--ratio "$c$n/$c$previous" "${args[@]}"); done
    fi
    previous=$n
  done
  quiet_measure --runs "$runs" --settle "${args[@]}"
  printf '%9s %-8s %9s %7s %10s %10s %9s %10s\n' segments command "time s" spread "x convert" x/doubling "peak MB" "B/segment"
  previous=""
  for n in "${segments[@]}"; do
    s=$tmp/tree-$n.lws
    for c in convert "${commands[@]}"; do
      label=$c$n
      [ "$c" = convert ] && label=c$n
      if [ "$c" = convert ]; then
        kb=$(peak_kb "$rigmint" convert "$tmp/tree-$n.obj" -o "$tmp/peak.lws")
        ratio=1
      else
        # shellcheck disable=SC2046
        kb=$(peak_kb $(command_words "$c" "$s" "$tmp/peak"))
        ratio=$(value "median_${label}_over_c$n")
      fi
      doubling="-"
      if [ -n "$previous" ]; then
        p=$c$previous
        [ "$c" = convert ] && p=c$previous
        doubling=$(per_doubling "$(value "median_${label}_over_$p")" "$previous" "$n")
      fi
      awk -v n="$n" -v c="$c" -v t="$(value "median_$label")" -v sp="$(value "spread_$label")" \
        -v r="$ratio" -v d="$doubling" -v kb="$kb" 'BEGIN {
          printf "%9d %-8s %9.3f %6s%% %10.2f %10s %9.1f %10.0f\n", n, c, t, sp, r, d, kb / 1024, kb * 1024 / n }'
    done
    rm -f "$tmp"/peak.*
    previous=$n
  done
fi

if has gltf; then
  echo
  echo "gltf: export to GLB and glTF at $gltf_n segments beside convert; the refusal at ${segments[-1]} (from 65,536)"
  skeleton "$gltf_n" tree > /dev/null
  s=$tmp/tree-$gltf_n.lws
  # shellcheck disable=SC2046
  quiet_measure --runs "$runs" --settle --ratio glb/convert --ratio gltf/convert \
    --label convert --discard "$tmp/g.lws" --warm "$tmp/tree-$gltf_n.obj" -- "$rigmint" convert "$tmp/tree-$gltf_n.obj" -o "$tmp/g.lws" \; \
    $(timed glb "$s" "$tmp/g" glb) $(timed gltf "$s" "$tmp/g" gltf)
  big=${segments[-1]}
  [ -f "$tmp/tree-$big.lws" ] || skeleton "$big" tree > /dev/null
  refused=0
  ((big > 65535)) && refused=1
  ((refused)) && quiet_measure --runs "$runs" --settle --ratio refusal/inspect \
    --label refusal --warm "$tmp/tree-$big.lws" --shell -- "! $rigmint export $tmp/tree-$big.lws -o $tmp/r.glb 2>/dev/null" \; \
    --label inspect --warm "$tmp/tree-$big.lws" -- "$rigmint" inspect "$tmp/tree-$big.lws"
  printf '%-22s %9s %7s %10s\n' command "time s" spread ratio
  for c in convert glb gltf; do
    r=1
    [ "$c" != convert ] && r=$(value "median_${c}_over_convert")
    awk -v c="$c ($gltf_n)" -v t="$(value "median_$c")" -v sp="$(value "spread_$c")" -v r="$r" \
      'BEGIN { printf "%-22s %9.3f %6s%% %10.2f\n", c, t, sp, r }'
  done
  for c in inspect refusal; do
    ((refused)) || break
    r=1
    [ "$c" = refusal ] && r=$median_refusal_over_inspect
    awk -v c="$c ($big)" -v t="$(value "median_$c")" -v sp="$(value "spread_$c")" -v r="$r" \
      'BEGIN { printf "%-22s %9.3f %6s%% %10.2f\n", c, t, sp, r }'
  done
fi

if has small && ((png)); then
  echo
  echo "small: 20 previews of examples/hand.obj's scene in one loop, SVG and PNG; per preview"
  "$rigmint" convert examples/hand.obj -o "$tmp/hand.lws" > /dev/null
  loop() { echo "for i in 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20; do $rigmint preview $tmp/hand.lws -o $tmp/hand.$1 || exit 1; done"; }
  quiet_measure --runs "$((runs * 3))" --ratio png/svg \
    --label svg --shell -- "$(loop svg)" \; --label png --shell -- "$(loop png)"
  awk -v s="$median_svg" -v p="$median_png" -v r="$median_png_over_svg" 'BEGIN {
    printf "svg %.2f ms, png %.2f ms a preview: png - svg %.2f ms (png / svg %.2f within rounds)\n",
      s * 50, p * 50, (p - s) * 50, r }'
fi

if has shapes; then
  echo
  echo "shapes: at $shape_n segments, each command on each shape beside the same command on a tree"
  IFS=, read -ra shape_list <<< "$shapes"
  skip+=,bvh_points  # a single control bone: nothing to export
  skeleton "$shape_n" tree > /dev/null
  for shape in "${shape_list[@]}"; do skeleton "$shape_n" "$shape" > /dev/null; done
  args=()
  for c in convert "${commands[@]}"; do
    for shape in tree "${shape_list[@]}"; do
      s=$tmp/$shape-$shape_n.lws
      [[ ,$skip, == *,${c}_$shape,* ]] && continue
      if [ "$c" = convert ]; then
        args+=(--label "convert_$shape" --discard "$tmp/sh.lws" --warm "$tmp/$shape-$shape_n.obj" -- "$rigmint" convert "$tmp/$shape-$shape_n.obj" -o "$tmp/sh.lws" \;)
      else
        # shellcheck disable=SC2207
        args+=($(timed "$c" "$s" "$tmp/sh" "${c}_$shape"))
      fi
      [ "$shape" != tree ] && args=(--ratio "${c}_$shape/${c}_tree" "${args[@]}")
    done
  done
  quiet_measure --runs "$runs" --settle "${args[@]}"
  printf '%-8s %11s' command "tree s"
  for shape in "${shape_list[@]}"; do printf ' %10s' "$shape"; done
  echo
  for c in convert "${commands[@]}"; do
    printf '%-8s %11.3f' "$c" "$(value "median_${c}_tree")"
    for shape in "${shape_list[@]}"; do
      if [[ ,$skip, == *,${c}_$shape,* ]]; then
        printf ' %10s' -
      else
        printf ' %9.2fx' "$(value "median_${c}_${shape}_over_${c}_tree")"
      fi
    done
    echo
  done
fi
