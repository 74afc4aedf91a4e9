#!/usr/bin/env bash
# Whole-process benchmark of `rigmint convert` on generated skeletons of growing size.
#
# For each size: the median convert time of a few rounds beside the median time of `cp` of the
# written scene to a new file in the same folder; their ratio; how the time grows per doubling
# of the skeleton from the size before; and the convert's peak memory (the maximum resident
# size that /usr/bin/time reports, of one more run) beside the memory of the captured chains
# (40 bytes a chain point, 40 a chain) plus the scene writer's output buffer. "spread" is
# (slowest - fastest) / median of the rounds.
#
# Each round runs, size after size, the convert and then the copy, so that a change in the
# machine's load falls on all of them alike. The ratio and the growth are taken within each
# round (the convert's time to the copy's, and to the convert's of the size before) and their
# median over the rounds is shown: a round slowed as a whole then cancels out. Every timed run
# starts with the files of the runs before it on the disk (interleave.py --settle), so that
# their write-back does not fall on it, and with the file it reads (the skeleton, or the scene
# that cp copies) read through just before (--warm), so that it is in the system's cache; what
# the runs write is deleted after them (--discard), so that the rounds keep no more than the
# copied scenes about. At 200,000 segments also the module with the straightforward ordering
# and numbering, when it is built, beside one run of the fast one.
#
# --replace and --arch 32 time one size after the other, each in rounds of its own; their
# ratios too are the medians of the rounds' ratios.
#
# --replace converts every skeleton over the scene of the round before, which the conversion then
# replaces (and so flushes to the device before the rename, as it must not lose the old one),
# beside `cp` of the scene over an older copy followed by `sync` of that copy.
#
# --arch 32 converts every skeleton with the 64-bit and the 32-bit (-m32, SSE2) builds in turn,
# prints both medians and their ratio, the same for the processor time (user and system, which
# leaves out waiting for the disk), and checks that the two scenes are the same bytes; it fails
# when they differ.
#
# --against REV converts every skeleton with this tree's build and with one of the commit REV
# (git archive of it, built in build/bench-against) in turn, in rounds of their own per size, and
# prints both medians, the ratio of this tree's time to REV's (the median of the rounds' ratios),
# the same for the processor time, and both peak memories: what a change costs or saves.
#
# Usage: bash bench/convert_bench.sh [--sizes 10k,20k,...] [--runs N] [--arch 64|32] [--replace]
#                                    [--against REV]
# Sizes are segment counts, with k (thousand) or M (million) allowed. Builds in build/bench (and
# build/bench32, build/bench-against); everything else goes to a temporary folder that is removed
# at the end.
set -euo pipefail
cd "$(dirname "$0")/.."

sizes=10k,20k,50k,100k,200k,500k,1M
runs=5
arch=64
replace=0
against=""
straight_at=200000
while (($#)); do
  case $1 in
    --sizes) sizes=${2:?--sizes needs a list}; shift 2 ;;
    --sizes=*) sizes=${1#--sizes=}; shift ;;
    --runs) runs=${2:?--runs needs a number}; shift 2 ;;
    --runs=*) runs=${1#--runs=}; shift ;;
    --arch) arch=${2:?--arch needs 64 or 32}; shift 2 ;;
    --arch=*) arch=${1#--arch=}; shift ;;
    --replace) replace=1; shift ;;
    --against) against=${2:?--against needs a commit}; shift 2 ;;
    --against=*) against=${1#--against=}; shift ;;
    -h|--help) sed -n '2,42p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "convert_bench: unknown argument $1 (try --help)" >&2; exit 2 ;;
  esac
done
[[ $runs =~ ^[1-9][0-9]*$ ]] || { echo "convert_bench: --runs must be a positive number" >&2; exit 2; }
[[ $arch == 64 || $arch == 32 ]] || { echo "convert_bench: --arch must be 64 or 32" >&2; exit 2; }

segments=()
IFS=, read -ra words <<< "$sizes"
for w in "${words[@]}"; do
  [[ $w =~ ^([1-9][0-9]*)([kKM]?)$ ]] || { echo "convert_bench: bad size '$w'" >&2; exit 2; }
  case ${BASH_REMATCH[2]} in
    k|K) segments+=($((BASH_REMATCH[1] * 1000))) ;;
    M) segments+=($((BASH_REMATCH[1] * 1000000))) ;;
    *) segments+=("${BASH_REMATCH[1]}") ;;
  esac
done

# What the builds and this script need, on a fresh machine too.
scripts/bootstrap.sh
scripts/install-packages.sh convert_bench time python3
if [ "$arch" = 32 ]; then scripts/install-packages.sh convert_bench g++-multilib; fi

name=convert_bench
source bench/bench_lib.sh
build=build/bench
build_release "$build"
straight=""
if cmake --build "$build" -j2 --target rigmint_plugin_straight > "$log" 2>&1 &&
   [ -f "$build/rigmint-plugin-straight.so" ]; then
  straight=$build/rigmint-plugin-straight.so
else
  echo "convert_bench: no module with the straightforward procedures; skipping that comparison"
fi
build32=build/bench32
if [ -n "$against" ]; then
  against_rev=$(git rev-parse --short "$against^{commit}") ||
    { echo "convert_bench: no commit '$against'" >&2; exit 2; }
  against_src=build/bench-against/src
  rm -rf "$against_src"
  mkdir -p "$against_src"
  git archive "$against_rev" | tar -x -C "$against_src"
  echo "$name: building $against_rev in build/bench-against"
  log=build/bench-against/$name.log
  quietly cmake -S "$against_src" -B build/bench-against/build -G Ninja \
    -DCMAKE_BUILD_TYPE=Release -DRIGMINT_TESTS=OFF -DRIGMINT_BENCHMARKS=OFF
  quietly cmake --build build/bench-against/build -j2 --target rigmint rigmint_plugin
fi
if [ "$arch" = 32 ]; then
  build_release "$build32" -DRIGMINT_BENCHMARKS=OFF \
    -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/linux32.cmake
fi

# The scene writer's output buffer, as its source sizes it.
buffer_expr=$(sed -n 's/.*kBufferSize = \([0-9 *<]*\);.*/\1/p' plugin/scene/scene_output.h | head -1)
buffer_bytes=$((${buffer_expr:-0}))

tmp=$(mktemp -d "${TMPDIR:-/tmp}/convert_bench.XXXXXX")
trap 'rm -rf "$tmp"' EXIT

module=$build/rigmint-plugin.so
# convert_args BUILD INPUT SCENE [MODULE]: the words of one convert to a new scene, for
# interleave.py; replace_args BUILD INPUT SCENE those of one over the existing SCENE.
replace_args() {
  echo "--warm $2 -- $1/rigmint convert $2 -o $3 --plugin ${4:-$1/rigmint-plugin.so}"
}
convert_args() {
  echo "--remove $3 $(replace_args "$@")"
}
# Standard error without the conversions' warnings about the drawing, which every run repeats.
quiet_warnings() {
  grep -v '^rigmint: warning: ' >&2 || true
}
# peak_kb INPUT SCENE: converts once, untimed, and prints the peak resident size in kilobytes.
peak_kb() {
  rm -f "$2"
  /usr/bin/time -f %M -o "$tmp/peak.txt" "$build/rigmint" convert "$1" -o "$2" \
    --plugin "$module" > /dev/null 2> >(quiet_warnings)
  cat "$tmp/peak.txt"
}

# The memory of the process itself (program, module, libraries): the peak of a one-segment run.
python3 bench/make_skeleton.py --segments 1 -o "$tmp/one.obj"
base_kb=$(peak_kb "$tmp/one.obj" "$tmp/one.lws")
rm -f "$tmp/one.obj" "$tmp/one.lws"
echo
echo "machine: $(nproc) cores, $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -1)," \
  "$(awk '/MemTotal/ { printf "%.1f GiB", $2 / 1048576 }' /proc/meminfo)," \
  "load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "median of $runs interleaved rounds; chains memory = 40 B x chain points + 40 B x chains + $buffer_bytes B output buffer;"
echo "peak memory of a one-segment convert (the process itself): $(awk -v k="$base_kb" 'BEGIN { printf "%.1f", k / 1024 }') MB; the last column leaves it out"
echo
if [ -n "$against" ]; then
  printf '%9s %8s %8s %11s %7s %11s %7s %7s %9s %9s %7s %9s %9s\n' \
    segments chains "scene MB" "this s" spread "$against_rev s" spread ratio "this cpu" \
    "$against_rev cpu" ratio "this MB" "$against_rev MB"
elif ((replace)); then
  printf '%9s %8s %8s %11s %7s %11s %7s %7s\n' \
    segments chains "scene MB" "replace s" spread "cp+sync s" spread ratio
elif [ "$arch" = 32 ]; then
  printf '%9s %8s %8s %11s %7s %11s %7s %7s %9s %9s %7s %6s\n' \
    segments chains "scene MB" "64-bit s" spread "32-bit s" spread 32/64 "64 cpu s" "32 cpu s" \
    32/64 bytes
else
  printf '%9s %8s %8s %11s %7s %9s %7s %7s %9s %9s %10s %6s %6s\n' \
    segments chains "scene MB" "convert s" spread "cp s" spread ratio "x/double" "peak MB" \
    "chains MB" ratio "-base"
fi
previous_n=""
differed=0
straight_line=""
declare -A chains_of scene_bytes_of peak_of
for n in "${segments[@]}"; do
  obj=$tmp/skeleton.obj
  scene=$tmp/skeleton.lws
  python3 bench/make_skeleton.py --segments "$n" -o "$obj"
  chains=$(grep -c '^l ' "$obj")
  # The scene that cp copies, written once before the rounds; this run gives the peak memory.
  peak=$(peak_kb "$obj" "$tmp/copied.lws")
  scene_bytes=$(stat -c %s "$tmp/copied.lws")
  if [ -n "$against" ]; then
    other=build/bench-against/build
    # shellcheck disable=SC2046
    measure --runs "$runs" --settle --ratio this/other --label this $(convert_args "$build" "$obj" "$scene") \; \
      --label other $(convert_args "$other" "$obj" "$tmp/other.lws") 2> >(quiet_warnings)
    rm -f "$tmp/other.lws"
    /usr/bin/time -f %M -o "$tmp/peak.txt" "$other/rigmint" convert "$obj" -o "$tmp/other.lws" \
      --plugin "$other/rigmint-plugin.so" > /dev/null 2>&1
    other_peak=$(cat "$tmp/peak.txt")
    awk -v n="$n" -v c="$chains" -v s="$scene_bytes" -v t="$median_this" -v ts="$spread_this" \
      -v o="$median_other" -v os="$spread_other" -v r="$median_this_over_other" \
      -v u="$cpu_this" -v uo="$cpu_other" -v p="$peak" -v po="$other_peak" 'BEGIN {
        printf "%9d %8d %8.1f %11.3f %6s%% %11.3f %6s%% %7.3f %9.3f %9.3f %7.3f %9.1f %9.1f\n",
          n, c, s / 1e6, t, ts, o, os, r, u, uo, u / uo, p / 1024, po / 1024 }'
    rm -f "$obj" "$scene" "$tmp/other.lws" "$tmp/copied.lws"
    continue
  fi
  if ((replace)); then
    cp "$tmp/copied.lws" "$scene"
    cp "$tmp/copied.lws" "$tmp/copy.lws"
    # shellcheck disable=SC2046
    measure --runs "$runs" --settle --ratio convert/cp --label convert $(replace_args "$build" "$obj" "$scene") \; \
      --label cp --warm "$tmp/copied.lws" --shell -- cp "$tmp/copied.lws" "$tmp/copy.lws" '&&' sync "$tmp/copy.lws"
    cmp -s "$scene" "$tmp/copied.lws" || { echo "convert_bench: the replaced scene differs" >&2; exit 1; }
    awk -v n="$n" -v c="$chains" -v s="$scene_bytes" -v t="$median_convert" \
      -v ts="$spread_convert" -v cp="$median_cp" -v cps="$spread_cp" \
      -v r="$median_convert_over_cp" 'BEGIN {
        printf "%9d %8d %8.1f %11.3f %6s%% %11.3f %6s%% %7.1f\n",
          n, c, s / 1e6, t, ts, cp, cps, r }'
    rm -f "$obj" "$scene" "$tmp/copied.lws" "$tmp/copy.lws"
    continue
  fi
  if [ "$arch" = 32 ]; then
    # shellcheck disable=SC2046
    measure --runs "$runs" --settle --ratio c32/c64 --label c64 $(convert_args "$build" "$obj" "$scene") \; \
      --label c32 $(convert_args "$build32" "$obj" "$tmp/scene32.lws")
    same="same"
    cmp -s "$scene" "$tmp/scene32.lws" || { same="DIFFERENT"; differed=1; }
    awk -v n="$n" -v c="$chains" -v s="$scene_bytes" -v t="$median_c64" -v sp="$spread_c64" \
      -v t32="$median_c32" -v sp32="$spread_c32" -v u="$cpu_c64" -v u32="$cpu_c32" \
      -v r="$median_c32_over_c64" -v same="$same" 'BEGIN {
        printf "%9d %8d %8.1f %11.3f %6s%% %11.3f %6s%% %7.2f %9.3f %9.3f %7.2f %6s\n",
          n, c, s / 1e6, t, sp, t32, sp32, r, u, u32, u32 / u, same }'
    rm -f "$obj" "$scene" "$tmp/scene32.lws" "$tmp/copied.lws"
    continue
  fi
  if [ "$n" -eq "$straight_at" ] && [ -n "$straight" ]; then
    # shellcheck disable=SC2046
    measure --runs 1 --settle --label straight $(convert_args "$build" "$obj" "$tmp/straight.lws" "$straight") \; \
      --label fast $(convert_args "$build" "$obj" "$scene")
    same=$(cmp -s "$tmp/straight.lws" "$scene" && echo "same bytes" || echo "DIFFERENT bytes")
    straight_line=$(awk -v t="$median_straight" -v f="$median_fast" -v same="$same" 'BEGIN {
      printf "%9s straight ordering and numbering: %.3f s, %.0fx slower (one run, %s)\n",
        "", t, t / f, same }')
    rm -f "$tmp/straight.lws" "$scene"
  fi
  # New scenes: every size is timed in the same rounds, below, so that how the time grows from
  # one size to the next is not a change in the machine between them.
  mv "$obj" "$tmp/skeleton-$n.obj"
  mv "$tmp/copied.lws" "$tmp/copied-$n.lws"
  chains_of[$n]=$chains
  scene_bytes_of[$n]=$scene_bytes
  peak_of[$n]=$peak
done
if ((differed)); then
  echo "convert_bench: the 32-bit and 64-bit scenes differ" >&2
  exit 1
fi
if ((replace)) || [ "$arch" = 32 ] || [ -n "$against" ]; then exit 0; fi

# One round: for each size in turn its convert, then cp of its scene.
rounds=()
previous=""
for n in "${segments[@]}"; do
  rounds=(--ratio "c$n/p$n" "${rounds[@]}")
  [ -n "$previous" ] && rounds=(--ratio "c$n/c$previous" "${rounds[@]}")
  previous=$n
  # shellcheck disable=SC2207
  rounds+=(--label "c$n" --discard "$tmp/scene-$n.lws"
           $(replace_args "$build" "$tmp/skeleton-$n.obj" "$tmp/scene-$n.lws") \;
           --label "p$n" --discard "$tmp/copy-$n.lws" --warm "$tmp/copied-$n.lws" -- cp "$tmp/copied-$n.lws" "$tmp/copy-$n.lws" \;)
done
measure --runs "$runs" --settle "${rounds[@]}" 2> >(quiet_warnings)
for n in "${segments[@]}"; do
  t_name=median_c$n; ts_name=spread_c$n; cp_name=median_p$n; cps_name=spread_p$n
  vs_cp_name=median_c${n}_over_p$n
  t=${!t_name}
  chains=${chains_of[$n]}
  chain_bytes=$(( (n + chains) * 40 + chains * 40 + buffer_bytes ))
  doubling="-"
  if [ -n "$previous_n" ]; then
    ratio_name=median_c${n}_over_c$previous_n
    doubling=$(awk -v r="${!ratio_name}" -v n1="$previous_n" -v n2="$n" \
      'BEGIN { printf "%.2f", exp(log(r) / (log(n2 / n1) / log(2))) }')
  fi
  awk -v n="$n" -v c="$chains" -v s="${scene_bytes_of[$n]}" -v t="$t" -v ts="${!ts_name}" \
    -v cp="${!cp_name}" -v cps="${!cps_name}" -v r="${!vs_cp_name}" -v d="$doubling" -v peak="${peak_of[$n]}" \
    -v mem="$chain_bytes" -v base="$base_kb" 'BEGIN {
      printf "%9d %8d %8.1f %11.3f %6s%% %9.3f %6s%% %7.1f %9s %9.1f %10.1f %6.1f %6.1f\n",
        n, c, s / 1e6, t, ts, cp, cps, r, d, peak / 1024, mem / 1048576, peak * 1024 / mem,
        (peak - base) * 1024 / mem }'
  previous_n=$n
done
if [ -n "$straight_line" ]; then echo "$straight_line"; fi
