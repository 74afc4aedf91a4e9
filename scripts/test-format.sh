#!/usr/bin/env bash
# CI's format stage: every C and C++ file the repository tracks is as clang-format (Debian's
# clang-format 14, the style of .clang-format) writes it. Prints each file that differs and exits 1
# if there is one; `scripts/test-format.sh --fix` formats them in place instead.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-packages.sh format clang-format
fix=0
[ "${1:-}" = "--fix" ] && fix=1
mapfile -t files < <(git ls-files '*.c' '*.cc' '*.h')
if ((fix)); then
  clang-format -i "${files[@]}"
  exit 0
fi
differ=()
for f in "${files[@]}"; do
  clang-format --dry-run -Werror "$f" >/dev/null 2>&1 || differ+=("$f")
done
if ((${#differ[@]})); then
  echo "test-format: ${#differ[@]} of ${#files[@]} files differ from clang-format (scripts/test-format.sh --fix):"
  printf '  %s\n' "${differ[@]}"
  exit 1
fi
echo "test-format: all ${#files[@]} C and C++ files are formatted"
