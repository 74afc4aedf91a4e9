#!/usr/bin/env bash
# Builds the release archives from the current sources:
#   dist/rigmint-VERSION-win32.zip            rigmint.p, rigmint.exe, examples, INSTALL.txt
#   dist/rigmint-VERSION-linux-x86_64.tar.gz  bin/rigmint, lib/rigmint/rigmint-plugin.so,
#                                             lib/rigmint/rigmint-preview-png.so, examples,
#                                             README.md, docs/
# VERSION is the project's version as the build configures it. Installs the cross compiler and
# the archivers when they are missing (Debian packages).
#
# Environment: JOBS (parallel build jobs, default: all cores).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

scripts/install-packages.sh release cmake ninja-build g++ binutils git zip pkg-config libcairo2-dev \
  g++-mingw-w64-i686-win32 mingw-w64-i686-dev binutils-mingw-w64-i686 libtinygltf-dev nlohmann-json3-dev \
  libeigen3-dev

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
cp -r docs "$linux_dir/"
for f in bin/rigmint lib/rigmint/rigmint-plugin.so lib/rigmint/rigmint-preview-png.so; do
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
# The command's name, as the module registers it.
server=$(sed -n 's/^#define RIGMINT_SERVER_NAME "\(.*\)"$/\1/p' contract/contract.h)
[ -n "$server" ] || { echo "release: no RIGMINT_SERVER_NAME in contract/contract.h" >&2; exit 1; }
# Windows editors expect CR LF line ends.
sed -e "s/@VERSION@/$version/" -e "s/@SERVER@/$server/" -e 's/$/\r/' >"$win_dir/INSTALL.txt" <<'EOF'
Rigmint @VERSION@ for 32-bit Windows
====================================

Rigmint turns a skeleton drawn as polygons into a scene file with a ready-made bone
hierarchy: a control bone at every joint and a transform bone along every segment.

  rigmint.exe   the command-line program: the tested way to use Rigmint
  rigmint.p     the plug-in module it runs (and that a modeler may load)
  examples\     small skeletons to try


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


How Rigmint was tested
----------------------

rigmint.p has been run only by our own hosts: rigmint.exe (and the same program on
Linux), which loads the module exactly as a host does, the test suite's own host, and
rigmint.exe under Wine, compared byte for byte with the Linux build. It has never been
run inside the modeler. rigmint.exe is the tested way to use it.


The plug-in inside a modeler (untested)
---------------------------------------

What the module expects of the program that loads it:

- It loads rigmint.p as a 32-bit DLL and reads its one exported symbol, _mod_descrip:
  a descriptor with the magic number 0x04121994, layout version 2 and machine code
  0x300, a startup and a shutdown function and a table of servers.
- It runs the server of class "CommandSequence" named @SERVER@ with interface
  version 1, a lookup for the services "Info Messages", "File Request" and
  "LWPanelServices", and a command context that knows the commands SEL_POINT and
  SEL_POLYGON and opens a mesh edit (count, scan, point info, done).
- Its panel services know the controls TextControl, PopupControl, BoolButtonControl,
  FloatControl and FileControl.
- Every record is laid out as plugin/abi/host_api.h of Rigmint's sources declares it. That
  this matches what the modeler passes has not been checked with the modeler itself.

If your modeler provides exactly that: copy rigmint.p to its plug-ins folder, add it
with its command for adding plug-ins, select the skeleton's polygons (each polygon is
one chain of joints in its point order; a chain that starts at a point of another chain
branches from it) and run @SERVER@; set the bones' options and the scene file name in
the panel and press OK. If anything goes wrong there, convert the saved skeleton with
rigmint.exe instead.
EOF
find "$win_dir" -exec touch -h -d "@$epoch" {} +
rm -f "dist/$win_name.zip"
(cd "$staging" && find "$win_name" -print | LC_ALL=C sort | zip -X -q -9 "$root/dist/$win_name.zip" -@)

echo "== release $version"
for archive in "dist/$win_name.zip" "dist/$linux_name.tar.gz"; do
  echo "  $archive ($(stat -c %s "$archive") bytes)"
done
