#!/usr/bin/env bash
# The bash completion rigmint writes: the commands, each command's options, and the values an
# option takes (its words, folders, file names or nothing), asked as bash asks it.
# Usage: bash_completion_test.sh COMPLETION_SCRIPT
set -u
source "$1"
cd "$(mktemp -d)" || exit 1
trap 'rm -rf "$PWD"' EXIT
mkdir folder
touch skeleton.obj scene.lws

failed=0
# expect WANTED WORD...: completing the last WORD of "rigmint WORD..." offers WANTED.
expect() {
  local wanted=$1
  shift
  COMP_WORDS=(rigmint "$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _rigmint
  local got="${COMPREPLY[*]}"
  if [[ $got != "$wanted" ]]; then
    echo "rigmint $*: offered '$got', expected '$wanted'"
    failed=1
  fi
}

expect "convert" conv
expect "inspect" help ins
expect "" help convert ''
expect "--transform-color --transform-active --transform-visible --transform-rate" \
  convert skeleton.obj --transform-
expect "--json" inspect scene.lws --js
expect "Red" convert skeleton.obj --control-color R
expect "on off" preview skeleton.obj --control-visible ''
expect "gltf glb bvh" export scene.lws --format ''
expect "" convert skeleton.obj --layer ''
expect "folder" convert skeleton.obj scene.lws --out-dir f
expect "skeleton.obj" inspect sk
expect "scene.lws" convert skeleton.obj -o sc
exit $failed
