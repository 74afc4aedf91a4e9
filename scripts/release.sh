#!/usr/bin/env bash
# Builds the release archives from the current sources:
#   dist/rigmint-VERSION-win32.zip            rigmint.p, rigmint.exe, examples, INSTALL.txt
#   dist/rigmint-VERSION-linux-x86_64.tar.gz  bin/rigmint, lib/rigmint/rigmint-plugin.so,
#                                             examples, README.md
# VERSION is the project's version as the build configures it. Installs the cross compiler and
# the archivers when they are missing (Debian packages).
#
# Environment: JOBS (parallel build jobs, default: all cores).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

scripts/install-packages.sh release cmake ninja-build g++ binutils git zip \
  g++-mingw-w64-i686-win32 mingw-w64-i686-dev binutils-mingw-w64-i686

jobs=(-j "${JOBS:-$(nproc)}")
if [ -n "$(git status --porcelain --untracked-files=no 2>/dev/null)" ]; then
  echo "release: warning: the work tree has uncommitted changes; they go into the archives" >&2
fi

echo "== linux-x86_64: configure and build (build/release-linux)"
linux_build=$root/build/release-linux
cmake -S . -B "$linux_build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DRIGMINT_WERROR=ON \
  -DRIGMINT_TESTS=OFF -DRIGMINT_BENCHMARKS=OFF >/dev/null
cmake --build "$linux_build" "${jobs[@]}"

echo "== win32: configure and build (build/win32)"
cmake --preset win32 >/dev/null
cmake --build --preset win32 "${jobs[@]}"

# The version the build was configured with, as the program reports it.
version=$("$linux_build/rigmint" --version)
version=${version#rigmint }
if ! [[ "$version" =~ ^[0-9]+(\.[0-9]+)*$ ]]; then
  echo "release: can not read the version from '$linux_build/rigmint --version'" >&2
  exit 1
fi

# Every file in the archives carries the time of the last commit, so that the same sources
# give the same archives.
epoch=$(git log -1 --format=%ct 2>/dev/null || date +%s)

staging=$root/build/release-staging
rm -rf "$staging"
mkdir -p "$staging" dist

copy_examples() {
  mkdir -p "$1/examples"
  cp examples/*.obj examples/*.lwo examples/README.md "$1/examples/"
}

# ---- linux-x86_64 --------------------------------------------------------------------------
linux_name=rigmint-$version-linux-x86_64
linux_dir=$staging/$linux_name
cmake --install "$linux_build" --prefix "$linux_dir" --strip >/dev/null
copy_examples "$linux_dir"
cp README.md "$linux_dir/"
for f in bin/rigmint lib/rigmint/rigmint-plugin.so; do
  [ -f "$linux_dir/$f" ] || { echo "release: the install lacks $f" >&2; exit 1; }
done
find "$linux_dir" -exec touch -h -d "@$epoch" {} +
tar -C "$staging" --sort=name --owner=0 --group=0 --numeric-owner --mtime="@$epoch" \
  -cf - "$linux_name" | gzip -9n >"dist/$linux_name.tar.gz"

# ---- win32 ---------------------------------------------------------------------------------
win_name=rigmint-$version-win32
win_dir=$staging/$win_name
mkdir -p "$win_dir"
cp build/win32/rigmint.p build/win32/rigmint.exe "$win_dir/"
i686-w64-mingw32-strip "$win_dir/rigmint.p" "$win_dir/rigmint.exe"  # the symbol tables only
cmake -DOBJDUMP=i686-w64-mingw32-objdump -DMODULE="$win_dir/rigmint.p" \
  -P cmake/check_pe_exports.cmake
copy_examples "$win_dir"
# Windows editors expect CR LF line ends.
sed -e "s/@VERSION@/$version/" -e 's/$/\r/' >"$win_dir/INSTALL.txt" <<'EOF'
Rigmint @VERSION@ for 32-bit Windows
====================================

Rigmint turns a skeleton drawn as polygons into a scene file with a ready-made bone
hierarchy: a control bone at every joint and a transform bone along every segment.

  rigmint.p     the plug-in module for the modeler
  rigmint.exe   the same plug-in run from the command line, without the modeler
  examples\     small skeletons to try


Installing the plug-in
----------------------

1. Copy rigmint.p into the folder where the modeler keeps its plug-in files (the
   plug-ins folder of its installation, or any folder you keep plug-ins in).
2. Start the modeler and add the file with its command for adding plug-ins,
   choosing rigmint.p in the file dialog. The modeler lists the new command
   TQ_RIGMINT.
3. Draw the skeleton: each polygon is one chain of joints in its point order, and a
   chain that starts at a point of another chain branches from it. Select the
   polygons and run TQ_RIGMINT from the modeler's menu (you may have to put it
   into a menu or onto a key first with the modeler's menu editor).
4. Set the bones' options and the scene file name in the panel and press OK.


Using rigmint.exe
-----------------

Keep rigmint.exe and rigmint.p together in one folder. In a command prompt:

  rigmint.exe convert examples\hand.obj -o hand.lws
  rigmint.exe convert examples\biped.lwo --select Left --control-color Red
  rigmint.exe --help

It reads a saved skeleton (rigmint.exe --help lists the file types and every option),
runs the plug-in on it as the modeler would, and writes the scene. It prints "wrote SCENE: N control bones,
M transform bones" and exits with 0; with 2 when the command line or the input file
is wrong, with 1 when the plug-in failed or nothing was written. A scene that exists
already is replaced only once the new one is complete.
EOF
find "$win_dir" -exec touch -h -d "@$epoch" {} +
rm -f "dist/$win_name.zip"
(cd "$staging" && find "$win_name" -print | LC_ALL=C sort | zip -X -q -9 "$root/dist/$win_name.zip" -@)

echo "== release $version"
for archive in "dist/$win_name.zip" "dist/$linux_name.tar.gz"; do
  echo "  $archive ($(stat -c %s "$archive") bytes)"
done
