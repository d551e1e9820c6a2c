#!/usr/bin/env bash
# Builds the picture libraries of bmp565-export for the Windows cross build
# from Debian's own source packages, the versions of the libraries that the
# Linux build links:
#   cmake/build-windows-deps.sh [DIR]     (DIR defaults to build-windows-deps)
# DIR then holds
#   src/libspng-*/spng/spng.c              compiled into the build with SPNG_STATIC
#   prefix/lib/libjpeg.a, prefix/include/{jpeglib,jconfig,jmorecfg,jerror}.h
#                                          libjpeg-turbo's libjpeg API, static
#   src/giflib-*/                          giflib's decoder (dgif_lib.c, gifalloc.c,
#                                          openbsd-reallocarray.c), compiled into the build
#   prefix/lib/libwebp.a, libwebpdemux.a, prefix/include/webp/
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
# What the build takes from DIR, and a stamp that names the libraries built:
# a folder built before a library joined the list, or that lacks a file (one
# built for another API of libjpeg-turbo), is built again.
libraries="libspng libjpeg-turbo giflib libwebp libstb"
shipped=(prefix/lib/libjpeg.a prefix/include/jpeglib.h prefix/include/jconfig.h prefix/include/jmorecfg.h
         prefix/include/jerror.h prefix/lib/libwebp.a prefix/lib/libwebpdemux.a prefix/include/webp/demux.h
         spng/spng.c giflib/dgif_lib.c stb/stb_image_resize.h licenses/stb.txt)
stamp="$dir/prefix/.built"
built() {
  local file
  [ "$(cat "$stamp" 2>/dev/null)" = "$libraries" ] || return 1
  for file in "${shipped[@]}"; do [ -f "$dir/$file" ] || return 1; done
}
built && exit 0
rm -rf "$dir/prefix"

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
# shellcheck disable=SC2086 # one word per source package
(cd "$dir/src" && apt-get "${apt_options[@]}" source --download-only $libraries)

unpack() {  # unpack NAME: the source package's folder, unpacked once
  local dsc folder
  dsc=$(ls "$dir/src/$1"_*.dsc | head -n 1)
  folder="$dir/src/$(basename "$dsc" .dsc | sed 's/_\([^-]*\).*/-\1/')"
  [ -d "$folder" ] || dpkg-source -x "$dsc" "$folder" >/dev/null
  echo "$folder"
}
spng=$(unpack libspng)
jpeg=$(unpack libjpeg-turbo)
gif=$(unpack giflib)
webp=$(unpack libwebp)
stb=$(unpack libstb)

cmake -S "$jpeg" -B "$dir/jpeg-build" -DCMAKE_TOOLCHAIN_FILE="$here/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$dir/prefix" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON \
  -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF -DWITH_JAVA=OFF >/dev/null
# The machine may be shared: as many jobs as CMAKE_BUILD_PARALLEL_LEVEL says, 6 unless it is set.
cmake --build "$dir/jpeg-build" -j"${CMAKE_BUILD_PARALLEL_LEVEL:-6}" --target jpeg-static >/dev/null
mkdir -p "$dir/prefix/lib" "$dir/prefix/include" "$dir/licenses"
cp "$dir/jpeg-build/libjpeg.a" "$dir/prefix/lib/"
cp "$jpeg/jpeglib.h" "$jpeg/jmorecfg.h" "$jpeg/jerror.h" "$dir/jpeg-build/jconfig.h" "$dir/prefix/include/"
# libwebp's decoder and demuxer alone: no tools, no encoder's extras.
cmake -S "$webp" -B "$dir/webp-build" -DCMAKE_TOOLCHAIN_FILE="$here/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$dir/prefix" -DBUILD_SHARED_LIBS=OFF \
  -DWEBP_BUILD_ANIM_UTILS=OFF -DWEBP_BUILD_CWEBP=OFF -DWEBP_BUILD_DWEBP=OFF -DWEBP_BUILD_GIF2WEBP=OFF \
  -DWEBP_BUILD_IMG2WEBP=OFF -DWEBP_BUILD_VWEBP=OFF -DWEBP_BUILD_WEBPINFO=OFF -DWEBP_BUILD_LIBWEBPMUX=OFF \
  -DWEBP_BUILD_WEBPMUX=OFF -DWEBP_BUILD_EXTRAS=OFF >/dev/null
cmake --build "$dir/webp-build" -j"${CMAKE_BUILD_PARALLEL_LEVEL:-6}" --target webp webpdemux >/dev/null
cp "$dir/webp-build/libwebp.a" "$dir/webp-build/libwebpdemux.a" "$dir/prefix/lib/"
mkdir -p "$dir/prefix/include/webp"
cp "$webp/src/webp/decode.h" "$webp/src/webp/demux.h" "$webp/src/webp/mux_types.h" "$webp/src/webp/types.h" \
  "$dir/prefix/include/webp/"
ln -sfn "$spng" "$dir/spng"
ln -sfn "$gif" "$dir/giflib"
cp "$spng/LICENSE" "$dir/licenses/libspng.txt"
cp "$jpeg/LICENSE.md" "$dir/licenses/libjpeg-turbo.md"
cp "$jpeg/README.ijg" "$dir/licenses/libjpeg-turbo-ijg.txt"
# giflib's licence, and the copyright of the one file of its decoder under another name.
{ cat "$gif/COPYING"; echo; sed -n 's/^ \* //p' "$gif/openbsd-reallocarray.c" | sed -n 1,2p; } >"$dir/licenses/giflib.txt"
cp "$webp/COPYING" "$dir/licenses/libwebp.txt"
cp "$webp/PATENTS" "$dir/licenses/libwebp-patents.txt"
cp /usr/share/doc/libz-mingw-w64-dev/copyright "$dir/licenses/zlib.txt"
mkdir -p "$dir/stb"
cp "$stb/stb_image_resize.h" "$dir/stb/"
cp "$stb/LICENSE" "$dir/licenses/stb.txt"
echo "$libraries" >"$stamp"
