# Shared by the whole-process benchmarks (sourced, not run): quiet Release builds of rigmint and
# its module, and interleaved timing. Needs `name` (the calling script's name, for messages) set
# first.

# Runs a build step quietly into the log; shows the log's end when it fails.
quietly() {
  "$@" > "$log" 2>&1 || { tail -n 30 "$log" >&2; echo "$name: failed: $*" >&2; exit 1; }
}

# build_release DIR [CMAKE_ARG...]: configures DIR as a Release build and builds rigmint and the
# module in it.
build_release() {
  local dir=$1
  shift
  mkdir -p "$dir"
  log=$dir/$name.log
  echo "$name: building in $dir"
  quietly cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DRIGMINT_TESTS=OFF "$@"
  quietly cmake --build "$dir" -j2 --target rigmint rigmint_plugin
}

# measure INTERLEAVE_ARG...: runs bench/interleave.py and reads its lines into median_LABEL,
# spread_LABEL (percent: (slowest - fastest) / median) and cpu_LABEL (median processor time).
measure() {
  local label median low high cpu
  while read -r label median low high cpu; do
    printf -v "median_$label" %s "$median"
    printf -v "cpu_$label" %s "$cpu"
    printf -v "spread_$label" %s "$(awk -v a="$low" -v b="$high" -v m="$median" \
      'BEGIN { printf "%.0f", (b - a) / m * 100 }')"
  done < <(python3 bench/interleave.py "$@")
}
