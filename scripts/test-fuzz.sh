#!/usr/bin/env bash
# Fuzz stage: builds the libFuzzer targets (preset `fuzz`: clang with AddressSanitizer and
# UndefinedBehaviorSanitizer, folder build-fuzz/) and runs each one for a while on its seeds
# (tests/fuzz/seeds/TARGET, and the examples for the mesh reader) with its dictionary.
# A crash, a sanitizer report, a leak, a broken promise of the target or an input that takes
# too long fails the stage: the input is kept under build-fuzz/findings/, and its path and
# bytes are printed. Installs what it lacks; honours JOBS.
#
#   scripts/test-fuzz.sh [--seconds N] [--workers N] [--corpus DIR] [--targets a,b]
#
# --seconds   how long each target runs (default 30)
# --workers   fuzzing processes per target, sharing one corpus (default 1)
# --corpus    where each target's corpus grows, DIR/TARGET, kept between runs (default: a
#             scratch folder, emptied first)
# --targets   which targets run (default: all)
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=30
workers=1
corpus=""
only=""
while (($#)); do
  case $1 in
    --seconds) seconds=$2; shift 2 ;;
    --workers) workers=$2; shift 2 ;;
    --corpus) corpus=$2; shift 2 ;;
    --targets) only=$2; shift 2 ;;
    *) echo "test-fuzz: unknown argument '$1'" >&2; exit 2 ;;
  esac
done

# Each target: its dictionary and the seed files it starts from.
declare -A dictionary=(
  [mesh_reader_fuzz]=tests/fuzz/mesh.dict
  [command_line_fuzz]=tests/fuzz/command_line.dict
  [scene_reader_fuzz]=tests/fuzz/scene.dict
  [export_fuzz]=tests/fuzz/scene.dict
)
declare -A seeds=(
  [mesh_reader_fuzz]="tests/fuzz/seeds/mesh_reader/* examples/*.obj examples/*.lwo"
  [command_line_fuzz]="tests/fuzz/seeds/command_line/*"
  [scene_reader_fuzz]="tests/fuzz/seeds/scene_reader/* tests/golden/*/*"
  [export_fuzz]="tests/fuzz/seeds/export/* tests/golden/*/*"
)
targets=(mesh_reader_fuzz command_line_fuzz scene_reader_fuzz export_fuzz)
if [ -n "$only" ]; then IFS=, read -r -a targets <<<"$only"; fi

# libclang-rt-14-dev (the sanitizer and fuzzer runtimes) is only recommended by clang.
scripts/install-packages.sh fuzz cmake ninja-build g++ clang libclang-rt-14-dev libfuzzer-14-dev libeigen3-dev
echo "== fuzz: configure, build"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "${JOBS:-$(nproc)}" | tail -1

build=build-fuzz
findings=$build/findings
mkdir -p "$findings"
if [ -z "$corpus" ]; then
  corpus=$build/corpus-scratch
  rm -rf "$corpus"
fi

# Shows a kept input: where it is and its bytes.
show_input() {
  echo "   input: $1 ($(stat -c %s "$1") bytes)"
  od -A x -t x1z -v "$1" | head -n 32 | sed 's/^/     /'
}

failed=()
for target in "${targets[@]}"; do
  binary=$build/tests/fuzz/$target
  [ -x "$binary" ] || { echo "test-fuzz: no target $target" >&2; exit 2; }
  dir=$corpus/$target
  mkdir -p "$dir"
  # shellcheck disable=SC2086  # the seed patterns are globs
  cp -n ${seeds[$target]} "$dir"/ 2>/dev/null || true
  logs=$corpus/logs/$target  # beside the corpus, so that runs on other corpora keep theirs
  rm -rf "$logs"
  mkdir -p "$logs"
  before=$(find "$findings" -type f -name "$target-*" | sort)
  echo "== fuzz: $target for ${seconds}s ($workers worker(s), corpus $dir)"
  pids=()
  for ((w = 0; w < workers; ++w)); do
    # The time bound: libFuzzer stops itself after -max_total_time; the outer timeout only
    # catches a run that does not.
    timeout --kill-after=10 $((seconds + 120)) "$binary" \
      -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
      -dict="${dictionary[$target]}" -artifact_prefix="$findings/$target-" \
      "$dir" >"$logs/worker-$w.log" 2>&1 &
    pids+=($!)
  done
  status=0
  for pid in "${pids[@]}"; do wait "$pid" || status=$?; done
  runs=$(cat "$logs"/*.log | awk '/^stat::number_of_executed_units:/ {s += $2} END {print s + 0}')
  units=$(find "$dir" -maxdepth 1 -type f | wc -l)
  new=$(comm -13 <(echo "$before") <(find "$findings" -type f -name "$target-*" | sort) | sed '/^$/d')
  if [ "$status" -eq 0 ] && [ -z "$new" ]; then
    echo "   ok: $runs executions, corpus of $units inputs, nothing found"
    continue
  fi
  failed+=("$target")
  echo "   FAILED (status $status) after $runs executions; the report:"
  grep -h -A 30 -E '^==[0-9]+==ERROR|^SUMMARY|broken promise|runtime error|deadly signal|ALARM|Timeout' \
    "$logs"/*.log | head -n 60 | sed 's/^/     /' || true
  if [ -n "$new" ]; then
    while read -r input; do show_input "$input"; done <<<"$new"
    echo "   replay: $binary <input>"
  else
    echo "   no input was kept; the logs are in $logs"
  fi
done

if ((${#failed[@]})); then
  echo "test-fuzz: FAILED: ${failed[*]}" >&2
  exit 1
fi
echo "test-fuzz: every target ran ${seconds}s without a finding"
