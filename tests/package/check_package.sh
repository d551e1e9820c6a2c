#!/usr/bin/env bash
# One check of the programs as packaged, for ctest:
#
#   check_package.sh CHECK [TREE]
#
# CHECK names a function below without its "check_" (and install_tree and
# build_deb, which make what the others check); embed takes the TREE to
# build against, local or root/usr.
#
# The environment names the package build (BUILD, whose own programs are the
# reference), the sources (SOURCE), the scratch folder that the checks share
# (SCRATCH: the install in local/, the .deb in deb/ and unpacked in root/),
# and the programs to take (CMAKE, CPACK, CC, CXX). ctest runs the install
# and the .deb before the checks that need them (fixtures).
set -euo pipefail

PROGRAMS=(bmp565 bmp565-preview bmp565-export)
PAGES=(bmp565.1 bmp565-preview.1 bmp565-export.1)
# What the .deb holds under /usr/share besides the programs (the device
# library and the examples are checked whole, against the build's list).
DOCUMENTS=(man/man1/bmp565.1.gz man/man1/bmp565-preview.1.gz man/man1/bmp565-export.1.gz
           doc/bmp565/copyright doc/bmp565/changelog.gz bmp565/device/unpack565.h
           doc/bmp565/examples/unpack565_demo.c doc/bmp565/examples/embed/CMakeLists.txt)
# The two trees that are checked against the build: the install and the .deb.
TREES=(local root/usr)

fail() {
  echo "check_package: $*" >&2
  exit 1
}

# The hardening flags of dpkg-buildflags reached the programs: -z now among them.
check_bind_now() {
  local program
  for program in "${PROGRAMS[@]}"; do
    readelf -d "$BUILD/$program" | grep -q BIND_NOW || fail "$program is not linked with -z now (BIND_NOW)"
  done
}

check_manual_pages() {
  local page warnings
  for page in "${PAGES[@]}"; do
    warnings=$(groff -ww -man -Tutf8 -z "$BUILD/$page" 2>&1)
    [ -z "$warnings" ] || fail "groff warns about $page:"$'\n'"$warnings"
  done
}

install_tree() {
  rm -rf "$SCRATCH/local"
  "$CMAKE" --install "$BUILD" --prefix "$SCRATCH/local"
}

# The .deb, its control information, and its files unpacked in root/.
build_deb() {
  rm -rf "$SCRATCH/deb" "$SCRATCH/root"
  "$CPACK" -G DEB -B "$SCRATCH/deb" --config "$BUILD/CPackConfig.cmake"
  dpkg-deb --info "$(the_deb)"
  dpkg -x "$(the_deb)" "$SCRATCH/root"
}

the_deb() {
  local debs=("$SCRATCH"/deb/bmp565_*.deb)
  [ ${#debs[@]} = 1 ] && [ -f "${debs[0]}" ] || fail "not one .deb in $SCRATCH/deb: ${debs[*]}"
  echo "${debs[0]}"
}

check_deb_documents() {
  local document
  for document in "${DOCUMENTS[@]}"; do
    [ -f "$SCRATCH/root/usr/share/$document" ] || fail "the .deb has no /usr/share/$document"
  done
}

# Every link of the installed and the packaged documents leads to a file they hold.
check_document_links() {
  local tree
  for tree in "${TREES[@]}"; do
    python3 "$SOURCE/tests/package/check_links.py" "$SCRATCH/$tree" share/doc/bmp565 ||
      fail "the documents in $tree link to files they do not hold"
  done
}

check_lintian() {
  lintian --fail-on error,warning "$(the_deb)"
}

# Each installed and packaged program writes what the build's own writes
# from the sample: the converter, the preview of its output, the export.
check_programs() {
  local work=$SCRATCH/programs tree
  rm -rf "$work" && mkdir -p "$work"
  write_outputs "$BUILD" "$work/built"
  for tree in "${TREES[@]}"; do
    write_outputs "$SCRATCH/$tree/bin" "$work/${tree%%/*}"
    diff -r "$work/built" "$work/${tree%%/*}" || fail "the programs in $tree write other files than the build's"
  done
}

# The outputs of the programs in BINDIR, in the new folder OUT.
write_outputs() {
  local bindir=$1 out=$2
  mkdir "$out"
  "$bindir/bmp565" "$SOURCE/examples/sample.bmp" "$out/sample_s.bmp" </dev/null >"$out/console.txt"
  "$bindir/bmp565-preview" "$out/sample_s.bmp" "$out/preview.bmp"
  "$bindir/bmp565-export" "$SOURCE/examples/sample.bmp" "$out/sample.h"
}

# Configures the CMake project in SOURCE against the CMake package in TREE
# (local or root/usr, under SCRATCH) into the new folder WORK, with the host's
# C compiler and warnings as errors, and builds it.
build_against() {
  local source=$1 tree=$SCRATCH/$2 work=$3
  rm -rf "$work"
  "$CMAKE" -S "$source" -B "$work" -DCMAKE_PREFIX_PATH="$tree" \
    -DCMAKE_C_COMPILER="$CC" -DCMAKE_C_FLAGS="-Wall -Wextra -Wpedantic -Werror"
  "$CMAKE" --build "$work"
}

# The embed example, built as installed in TREE against the CMake package
# there: its logo is the sample, whose top-left pixel (blue 0, green 224,
# red 255) packs to 0xff00.
check_embed() {
  local work=$SCRATCH/embed-${1%%/*}
  build_against "$SCRATCH/$1/share/doc/bmp565/examples/embed" "$1" "$work"
  "$work/show_images" >"$work/shown.txt"
  sed -n 1p "$work/shown.txt" | grep -qx "logo 16 x 8" || fail "the logo is not 16 x 8: $(cat "$work/shown.txt")"
  sed -n 2p "$work/shown.txt" | grep -q "^0xff00 " || fail "the logo's first pixel is not 0xff00"
  grep -qx "icon_2 5 x 3" "$work/shown.txt" || fail "no icon_2 of 5 x 3 in: $(cat "$work/shown.txt")"
}

# The device library's folder and the examples' hold the files that the
# build installs (its shipped_sources.txt), and nothing else, in the install
# and in the .deb: no build folder of an example built where it lies.
check_shipped_sources() {
  local tree found
  for tree in "${TREES[@]}"; do
    found=$(cd "$SCRATCH/$tree" && find share/bmp565 share/doc/bmp565/examples \( -type f -o -type l \) | sort)
    diff <(sort "$BUILD/shipped_sources.txt") <(echo "$found") ||
      fail "$tree holds other device or example files than the build installs (< listed, > found)"
  done
}

# A firmware's own main (tests/device/firmware.c, which checks every value it
# decodes) built with bmp565::device from the CMake package in TREE, and run.
check_device_cmake() {
  local work=$SCRATCH/device-${1%%/*}
  build_against "$SOURCE/tests/package/firmware" "$1" "$work"
  "$work/firmware" || fail "the firmware built against $1 decodes other values than its pictures hold"
}

# The device library's installed files copied into a firmware's build:
# compiled freestanding as C99 and as C++11 with warnings as errors, linked
# with the firmware's own main, and run.
check_device_copied() {
  local files=$SCRATCH/local/share/bmp565/device work=$SCRATCH/device-copied
  rm -rf "$work" && mkdir -p "$work"
  cp "$files"/* "$SOURCE/tests/device/firmware.c" "$work"
  (cd "$work" && "$CC" -std=c99 -ffreestanding -Wall -Wextra -Wpedantic -Werror -c unpack565.c read565.c &&
    "$CC" -std=c99 -Wall -Wextra -Wpedantic -Werror firmware.c unpack565.o read565.o -o firmware-c &&
    "$CXX" -std=c++11 -Wall -Wextra -Wpedantic -Werror -x c++ firmware.c unpack565.c read565.c -o firmware-cxx)
  "$work/firmware-c" || fail "the C firmware of the copied files decodes other values than its pictures hold"
  "$work/firmware-cxx" || fail "the C++ firmware of the copied files decodes other values than its pictures hold"
}

main() {
  local step=${1-}
  case "$step" in
    install_tree | build_deb) ;;
    *) step=check_$step ;;
  esac
  declare -F "$step" >/dev/null || fail "usage: check_package.sh CHECK [TREE]; no check named '${1-}'"
  shift
  mkdir -p "$SCRATCH"
  "$step" "$@"
}

main "$@"
