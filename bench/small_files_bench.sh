#!/usr/bin/env bash
# Whole-process benchmark of `rigmint convert` on small files, where starting the program and
# loading the module are most of the time. Each figure is one shell loop over N files, as a user
# converts a folder, divided by N:
#
#   hand.obj      N conversions of examples/hand.obj, each to a new scene, beside a loop of
#                 `cp` of hand.obj to N new files;
#   examples      N small files (copies of the examples, OBJ and LWO in turn), each converted to
#                 a new scene, beside a loop copying each of them with `cp`.
#
# Every round runs the loops in turn, so that the machine's load falls on all alike; the times
# are medians of the rounds, "spread" is (slowest - fastest) / median, and the ratio is the
# median of the rounds' ratios.
#
# Usage: bash bench/small_files_bench.sh [--files N] [--runs N]
# Builds in build/bench; everything else goes to a temporary folder removed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."

files=1000
runs=5
while (($#)); do
  case $1 in
    --files) files=${2:?--files needs a number}; shift 2 ;;
    --runs) runs=${2:?--runs needs a number}; shift 2 ;;
    -h|--help) sed -n '2,15p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "small_files_bench: unknown argument $1 (try --help)" >&2; exit 2 ;;
  esac
done
for n in "$files" "$runs"; do
  [[ $n =~ ^[1-9][0-9]*$ ]] || { echo "small_files_bench: counts must be positive numbers" >&2; exit 2; }
done

scripts/bootstrap.sh
scripts/install-packages.sh small_files_bench python3
name=small_files_bench
source bench/bench_lib.sh
build=build/bench
build_release "$build"
rigmint=$PWD/$build/rigmint

tmp=$(mktemp -d "${TMPDIR:-/tmp}/small_files_bench.XXXXXX")
trap 'rm -rf "$tmp"' EXIT

ms() { awk -v s="$1" -v n="${2:-1}" 'BEGIN { printf "%.3f ms", s * 1000 / n }'; }

echo
echo "machine: $(nproc) cores, $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -1)," \
  "load $(cut -d' ' -f1-3 /proc/loadavg)"

# The inputs: N names for hand.obj (links, so that the loop's words match the other loop's), and
# N copies of the examples.
mkdir -p "$tmp/hand" "$tmp/examples"
cp examples/hand.obj "$tmp/hand.obj"
inputs=(examples/*.obj examples/*.lwo)
for ((i = 0; i < files; ++i)); do
  ln -s ../hand.obj "$tmp/hand/$(printf '%04d' "$i").obj"
  source=${inputs[i % ${#inputs[@]}]}
  cp "$source" "$tmp/examples/$(printf '%04d' "$i").${source##*.}"
done
# loop SET ACTION: the shell loop over the files of SET, converting each to a new scene in
# SET.out (ACTION convert) or copying it there (ACTION cp).
loop() {
  local action='"$rigmint" convert "$f" -o "$out/${f##*/}.lws"'
  [ "$2" = cp ] && action='cp "$f" "$out/"'
  echo "rigmint='$rigmint'; out='$tmp/$1.out'; mkdir \"\$out\" &&" \
    "for f in '$tmp/$1'/*; do $action > /dev/null || exit 1; done"
}
args=(--ratio hand_convert/hand_cp --ratio examples_convert/examples_cp)
for set in hand examples; do
  for action in convert cp; do
    args+=(--label "${set}_$action" --remove "$tmp/$set.out" --shell -- "$(loop "$set" "$action")" \;)
  done
done
measure --runs "$runs" "${args[@]}"
echo "one shell loop over $files files, per file; median of $runs interleaved rounds:"
printf '  %-9s %16s %8s %16s %8s %6s\n' files convert spread cp spread ratio
for set in hand examples; do
  c=median_${set}_convert p=median_${set}_cp r=median_${set}_convert_over_${set}_cp
  cs=spread_${set}_convert ps=spread_${set}_cp
  printf '  %-9s %16s %7s%% %16s %7s%% %6.2f\n' "$set" "$(ms "${!c}" "$files")" "${!cs}" \
    "$(ms "${!p}" "$files")" "${!ps}" "${!r}"
done
