#!/usr/bin/env bash
# Makes the pictures of orvant's screen that the README shows, from real runs
# on Freedoom's levels: orvant in bash on a Linux terminal and orvant.exe in
# cmd on wine's console, each in an 80 x 25 tmux pane that
# doc/screens/screens.py reads back (`tmux capture-pane -e`) and writes as SVG.
# Debian's packages it uses: tmux, wine, freedoom, python3 and python3-omg,
# cmake, g++ and g++-mingw-w64-x86-64-posix to build the two binaries (all
# installed by tests/install-deps.sh).
#
#   bash doc/screens/make.sh           # the pictures, into doc/screens
#   bash doc/screens/make.sh FOLDER    # the same pictures, into FOLDER
#
# ORVANT and ORVANT_EXE may name an orvant and an orvant.exe already built;
# otherwise both are built here, in build-screens/.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
out=$(realpath -m "${1:-$root/doc/screens}")
[ -z "${ORVANT:-}" ] || ORVANT=$(realpath "$ORVANT")
[ -z "${ORVANT_EXE:-}" ] || ORVANT_EXE=$(realpath "$ORVANT_EXE")
cd "$root"
bash tests/install-deps.sh

if [ -z "${ORVANT:-}" ]; then
  cmake -S . -B build-screens/linux -DCMAKE_BUILD_TYPE=Release -DORVANT_TESTS=OFF >/dev/null
  cmake --build build-screens/linux -j "$(nproc)" --target orvant >/dev/null
  ORVANT=build-screens/linux/orvant
fi
if [ -z "${ORVANT_EXE:-}" ]; then
  cmake -S . -B build-screens/windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
    -DCMAKE_BUILD_TYPE=Release -DORVANT_TESTS=OFF >/dev/null
  cmake --build build-screens/windows -j "$(nproc)" --target orvant >/dev/null
  ORVANT_EXE=build-screens/windows/orvant.exe
fi

# A wine prefix of its own, made before the first run and kept alive by its
# server until the last.
scratch=$(mktemp -d)
export WINEPREFIX=$scratch/wine WINEDEBUG=-all
trap 'wineserver -k 2>/dev/null || true; rm -rf "$scratch"' EXIT
mkdir -p "$WINEPREFIX"
wineserver -p </dev/null >/dev/null 2>&1
wineboot -i >/dev/null 2>&1

/usr/bin/python3 doc/screens/screens.py make "$out" --orvant "$ORVANT" --orvant-exe "$ORVANT_EXE" \
  --wineprefix "$WINEPREFIX"
