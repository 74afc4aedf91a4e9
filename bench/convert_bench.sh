#!/usr/bin/env bash
# Whole-process benchmark of `rigmint convert` on generated skeletons of growing size.
#
# For each size: the best convert time of a few runs beside the best time of `cp` of the
# written scene to a new file in the same folder, their ratio, how the time grows per doubling
# of the skeleton, and the convert's peak memory (Maximum resident set size of /usr/bin/time
# -v) beside the memory of the captured chains (40 bytes a chain point, 40 a chain) plus the
# scene writer's output buffer. At 200,000 segments also the module with the straightforward
# ordering and numbering, when it is built, its time and the speed-up.
#
# Usage: bash bench/convert_bench.sh [--sizes 10k,20k,...] [--runs N]
# Sizes are segment counts, with k (thousand) or M (million) allowed. Builds in build/bench;
# everything else goes to a temporary folder that is removed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."

sizes=10k,20k,50k,100k,200k,500k,1M
runs=3
straight_at=200000
while (($#)); do
  case $1 in
    --sizes) sizes=${2:?--sizes needs a list}; shift 2 ;;
    --sizes=*) sizes=${1#--sizes=}; shift ;;
    --runs) runs=${2:?--runs needs a number}; shift 2 ;;
    --runs=*) runs=${1#--runs=}; shift ;;
    -h|--help) sed -n '2,13p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "convert_bench: unknown argument $1 (try --help)" >&2; exit 2 ;;
  esac
done
[[ $runs =~ ^[1-9][0-9]*$ ]] || { echo "convert_bench: --runs must be a positive number" >&2; exit 2; }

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

# What the build and this script need, on a fresh machine too.
scripts/bootstrap.sh
scripts/install-packages.sh convert_bench time python3

build=build/bench
log=$build/convert_bench.log
mkdir -p "$build"
# Runs a build step quietly into the log; shows the log's end when it fails.
quietly() {
  "$@" > "$log" 2>&1 || { tail -n 30 "$log" >&2; echo "convert_bench: failed: $*" >&2; exit 1; }
}
echo "convert_bench: building in $build"
quietly cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DRIGMINT_TESTS=OFF
quietly cmake --build "$build" -j2 --target rigmint rigmint_plugin
straight=""
if cmake --build "$build" -j2 --target rigmint_plugin_straight > "$log" 2>&1 &&
   [ -f "$build/rigmint-plugin-straight.so" ]; then
  straight=$build/rigmint-plugin-straight.so
else
  echo "convert_bench: no module with the straightforward procedures; skipping that comparison"
fi

# The scene writer's output buffer, as its source sizes it.
buffer_expr=$(sed -n 's/.*kBufferSize = \([0-9 *<]*\);.*/\1/p' scene/scene_output.h | head -1)
buffer_bytes=$((${buffer_expr:-0}))

tmp=$(mktemp -d "${TMPDIR:-/tmp}/convert_bench.XXXXXX")
trap 'rm -rf "$tmp"' EXIT

now() { date +%s%N; }

# Runs `rigmint convert` on $1 writing $2 with the module $3; sets seconds and peak_kb. The
# scene is removed first, so that the convert writes a new file as cp does, instead of also
# paying for dropping the old one's pages.
convert_once() {
  local start end
  rm -f "$2"
  start=$(now)
  /usr/bin/time -v -o "$tmp/time.txt" "$build/rigmint" convert "$1" -o "$2" --plugin "$3" \
    > "$tmp/convert.out"
  end=$(now)
  seconds=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f", (b - a) / 1e9 }')
  peak_kb=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$tmp/time.txt")
}

cp_once() {
  local start end
  start=$(now)
  cp "$1" "$tmp/copy.lws"
  end=$(now)
  rm -f "$tmp/copy.lws"
  seconds=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f", (b - a) / 1e9 }')
}

smaller() { awk -v a="$1" -v b="$2" 'BEGIN { print (b == "" || a < b) ? a : b }'; }

module=$build/rigmint-plugin.so
# The memory of the process itself (program, module, libraries): the peak of a one-segment run.
python3 bench/make_skeleton.py --segments 1 -o "$tmp/one.obj"
convert_once "$tmp/one.obj" "$tmp/one.lws" "$module"
base_kb=$peak_kb
rm -f "$tmp/one.obj" "$tmp/one.lws"
echo
echo "machine: $(nproc) cores, $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -1)," \
  "$(awk '/MemTotal/ { printf "%.1f GiB", $2 / 1048576 }' /proc/meminfo)," \
  "load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "best of $runs runs; chains memory = 40 B x chain points + 40 B x chains + $buffer_bytes B output buffer;"
echo "peak memory of a one-segment convert (the process itself): $(awk -v k="$base_kb" 'BEGIN { printf "%.1f", k / 1024 }') MB; the last column leaves it out"
echo
printf '%9s %8s %8s %11s %9s %7s %9s %9s %10s %6s %6s\n' \
  segments chains "scene MB" "convert s" "cp s" ratio "x/double" "peak MB" "chains MB" ratio "-base"
previous_n=""
previous_t=""
for n in "${segments[@]}"; do
  obj=$tmp/skeleton.obj
  scene=$tmp/skeleton.lws
  python3 bench/make_skeleton.py --segments "$n" -o "$obj"
  chains=$(grep -c '^l ' "$obj")
  best_convert=""
  best_peak=""
  best_cp=""
  for ((r = 0; r < runs; ++r)); do
    convert_once "$obj" "$scene" "$module"
    best_convert=$(smaller "$seconds" "$best_convert")
    best_peak=$(smaller "$peak_kb" "$best_peak")
    cp_once "$scene"
    best_cp=$(smaller "$seconds" "$best_cp")
  done
  scene_bytes=$(stat -c %s "$scene")
  chain_bytes=$(( (n + chains) * 40 + chains * 40 + buffer_bytes ))
  doubling="-"
  if [ -n "$previous_n" ]; then
    doubling=$(awk -v t1="$previous_t" -v t2="$best_convert" -v n1="$previous_n" -v n2="$n" \
      'BEGIN { printf "%.2f", exp(log(t2 / t1) / (log(n2 / n1) / log(2))) }')
  fi
  awk -v n="$n" -v c="$chains" -v s="$scene_bytes" -v t="$best_convert" -v cp="$best_cp" \
    -v d="$doubling" -v peak="$best_peak" -v mem="$chain_bytes" -v base="$base_kb" 'BEGIN {
      printf "%9d %8d %8.1f %11.3f %9.3f %7.1f %9s %9.1f %10.1f %6.1f %6.1f\n",
        n, c, s / 1e6, t, cp, t / cp, d, peak / 1024, mem / 1048576, peak * 1024 / mem,
        (peak - base) * 1024 / mem }'
  if [ "$n" -eq "$straight_at" ] && [ -n "$straight" ]; then
    cp "$scene" "$tmp/fast.lws"
    convert_once "$obj" "$scene" "$straight"
    same=$(cmp -s "$scene" "$tmp/fast.lws" && echo "same bytes" || echo "DIFFERENT bytes")
    awk -v t="$seconds" -v f="$best_convert" -v same="$same" 'BEGIN {
      printf "%9s straight ordering and numbering: %.3f s, %.0fx slower (one run, %s)\n",
        "", t, t / f, same }'
    rm -f "$tmp/fast.lws"
  fi
  rm -f "$obj" "$scene"
  previous_n=$n
  previous_t=$best_convert
done
