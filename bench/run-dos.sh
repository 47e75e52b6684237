#!/usr/bin/env bash
# The DOS benchmark: ORVANT.COM's listing of a 16 MiB PWAD (Freedoom's lump
# data repeated without the stop pattern, bench/make_bench_wads.py), its
# output redirected to a file, against the floor (bench/dos_floor.cpp:
# the same 16 KiB blocks read from the end and their bytes ORed), timed by
# the BIOS's clock inside one DOSBox run (headless, cycles=max), in rounds
# of one listing and one floor each, so that DOSBox's drift falls on both
# alike, after one round untimed, in which DOSBox settles its speed and the
# host's cache takes the file; prints each time and listing / floor.
# `bash bench/run-dos.sh 10` takes 10 rounds instead of 5. Builds in
# build-dos-tests and build-dos-orvant; writes only into a temporary
# folder.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
rounds=${1:-5}
jobs=$(( $(nproc) < 6 ? $(nproc) : 6 ))
toolchain=$root/cmake/msdos-i386.cmake
cmake -S tests/dos -B build-dos-tests -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-dos-tests -j "$jobs" >/dev/null
cmake -S . -B build-dos-orvant -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-dos-orvant -j "$jobs" --target orvant >/dev/null

work=$(mktemp -d "${TMPDIR:-/var/tmp}/orvant-dos-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/c" "$work/home"
cp build-dos-orvant/ORVANT.COM build-dos-tests/FLOOR.COM build-dos-tests/TICKS.COM "$work/c/"
/usr/bin/python3 bench/make_bench_wads.py "$work/c" $((16 << 20))
mv "$work/c/big.wad" "$work/c/BIG.WAD"
rm "$work/c/freedoom2.wad"

{
  printf '[dosbox]\nmemsize=4\n[cpu]\ncore=normal\ncycles=max\n[autoexec]\n@echo off\nmount c %s\nc:\n' "$work/c"
  printf 'ORVANT BIG.WAD >LIST.OUT\nFLOOR BIG.WAD >FLOOR.OUT\n'
  for _ in $(seq "$rounds"); do
    printf 'TICKS >>T.TXT\nORVANT BIG.WAD >LIST.OUT\nTICKS >>T.TXT\nFLOOR BIG.WAD >FLOOR.OUT\nTICKS >>T.TXT\n'
  done
  printf 'exit\n'
} >"$work/bench.conf"
HOME=$work/home SDL_VIDEODRIVER=dummy timeout 1800 dosbox -conf "$work/bench.conf" >"$work/dosbox.log" 2>&1
grep -q 'contains level(s):' "$work/c/LIST.OUT" || { echo "the listing failed:"; cat "$work/c/LIST.OUT"; exit 1; }

tr -d '\r' <"$work/c/T.TXT" | awk -v rounds="$rounds" '
  { t[NR] = $1 }
  END {
    for (r = 0; r < rounds; r++) {
      listing += t[3 * r + 2] - t[3 * r + 1]; floor += t[3 * r + 3] - t[3 * r + 2]
    }
    ms = 54.925
    printf "DOSBox, 16 MiB PWAD, %d rounds: listing %.0f ms, floor %.0f ms a run; listing / floor %.2f\n",
           rounds, listing * ms / rounds, floor * ms / rounds, listing / floor
  }'
