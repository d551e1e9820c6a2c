#!/usr/bin/env bash
# Builds the picture libraries of bmp565-export for the Windows cross build
# from Debian's own source packages, the versions of the Linux build's shared
# libraries:
#   cmake/build-windows-deps.sh [DIR]     (DIR defaults to build-windows-deps)
# DIR then holds
#   src/libspng-*/spng/spng.c              compiled into the build with SPNG_STATIC
#   prefix/lib/libturbojpeg.a, prefix/include/turbojpeg.h
#   stb/stb_image_resize.h                 stb's resizer, a header that holds its code
#   licenses/                              the libraries' licences, for the zip
# zlib comes from Debian's libz-mingw-w64-dev, linked statically.
#
# apt-get runs with a private configuration: its sources, package lists and
# cache all live in DIR/apt, so the machine's own lists are never touched.
# The suite is bookworm, never "stable", so the sources match the libraries
# that the Linux build links. Needs apt-get, dpkg-source (dpkg-dev), cmake
# and the MinGW-w64 compilers; no nasm (libjpeg-turbo's SIMD is off, and its
# pixels equal the SIMD build's).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
dir=$(mkdir -p "${1:-build-windows-deps}" && cd "${1:-build-windows-deps}" && pwd)
# The archive this machine's own apt takes its bookworm packages from (its
# first "URIs:" of deb822 sources, or its first "deb" line), unless given.
machine_mirror() {
  local file
  for file in /etc/apt/sources.list.d/*.sources; do
    if [ -f "$file" ]; then awk '/^URIs:/ && $2 !~ /security/ { print $2 }' "$file"; fi
  done
  if [ -f /etc/apt/sources.list ]; then
    awk '$1 == "deb" && $0 !~ /security/ { print ($2 ~ /^\[/ ? $3 : $2) }' /etc/apt/sources.list
  fi
}
mirror=${BMP565_DEBIAN_MIRROR:-$(machine_mirror | sed -n 1p)}
[ -n "$mirror" ] || { echo "build-windows-deps: no Debian archive in this machine's apt sources; set BMP565_DEBIAN_MIRROR" >&2; exit 1; }
stamp="$dir/prefix/.built"
# A folder built before stb's header was taken is completed.
[ -f "$stamp" ] && [ -f "$dir/stb/stb_image_resize.h" ] && exit 0

apt_dir="$dir/apt"
mkdir -p "$apt_dir/sources.list.d" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$dir/src"
echo "deb-src $mirror bookworm main" >"$apt_dir/sources.list"
apt_options=(
  -o Dir::Etc::SourceList="$apt_dir/sources.list"
  -o Dir::Etc::SourceParts="$apt_dir/sources.list.d"
  -o Dir::State::Lists="$apt_dir/lists"
  -o Dir::Cache="$apt_dir/cache"
)
apt-get "${apt_options[@]}" update
(cd "$dir/src" && apt-get "${apt_options[@]}" source --download-only libspng libjpeg-turbo)
(cd "$dir/src" && apt-get "${apt_options[@]}" source --download-only libstb)

unpack() {  # unpack NAME: the source package's folder, unpacked once
  local dsc folder
  dsc=$(ls "$dir/src/$1"_*.dsc | head -n 1)
  folder="$dir/src/$(basename "$dsc" .dsc | sed 's/_\([^-]*\).*/-\1/')"
  [ -d "$folder" ] || dpkg-source -x "$dsc" "$folder" >/dev/null
  echo "$folder"
}
spng=$(unpack libspng)
jpeg=$(unpack libjpeg-turbo)
stb=$(unpack libstb)

cmake -S "$jpeg" -B "$dir/jpeg-build" -DCMAKE_TOOLCHAIN_FILE="$here/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$dir/prefix" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON \
  -DWITH_SIMD=OFF -DWITH_TURBOJPEG=ON -DWITH_JAVA=OFF >/dev/null
cmake --build "$dir/jpeg-build" -j"$(nproc)" --target turbojpeg-static >/dev/null
mkdir -p "$dir/prefix/lib" "$dir/prefix/include" "$dir/licenses"
cp "$dir/jpeg-build/libturbojpeg.a" "$dir/prefix/lib/"
cp "$jpeg/turbojpeg.h" "$dir/prefix/include/"
ln -sfn "$spng" "$dir/spng"
cp "$spng/LICENSE" "$dir/licenses/libspng.txt"
cp "$jpeg/LICENSE.md" "$dir/licenses/libjpeg-turbo.md"
cp "$jpeg/README.ijg" "$dir/licenses/libjpeg-turbo-ijg.txt"
cp /usr/share/doc/libz-mingw-w64-dev/copyright "$dir/licenses/zlib.txt"
mkdir -p "$dir/stb"
cp "$stb/stb_image_resize.h" "$dir/stb/"
cp "$stb/LICENSE" "$dir/licenses/stb.txt"
touch "$stamp"
