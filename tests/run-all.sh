#!/usr/bin/env bash
# Builds orvant and runs every test: the unit and end-to-end tests in a normal
# build, the Windows build's under wine, the arm64 build's under qemu-user,
# the DOS build's in DOSBox, the README's pictures of the screen against
# fresh runs, the commands the README and doc/DEVELOPING.md show, run from a
# fresh copy, a bounded fuzz run of the scan, and the tests again in a build
# with AddressSanitizer and UndefinedBehaviorSanitizer. The README's Linux
# builds are built with g++ and clang++, warnings as errors (the DOS build,
# by g++ alone, is made by its stage). The first three commands are those
# that doc/DEVELOPING.md shows.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tests/install-deps.sh
jobs=$(nproc)

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVANT_WERROR=ON -DORVANT_TESTS=ON >/dev/null
cmake --build build -j "$(nproc)"
ctest --test-dir build --output-on-failure -j "$(nproc)"

# orvant.exe, cross-built and tested under wine.
bash tests/run-windows.sh

# orvant for 64-bit ARM, cross-built and tested under qemu-user.
bash tests/run-arm.sh

# ORVANT.COM, built by g++ for 16-bit code (on x86-64 alone) and tested in
# DOSBox.
if [ "$(uname -m)" = x86_64 ]; then
  bash tests/run-dos.sh
else
  echo "run-all: the DOS stage needs g++ for x86-64; not run on $(uname -m)"
fi

# The README's pictures of the screen against a fresh run of the same scenes.
ORVANT=build/orvant ORVANT_EXE=build-windows/orvant.exe bash tests/check-screens.sh

# Every command the README, doc/DEVELOPING.md and bench/README.md show, in a
# copy of the tracked files as a fresh clone holds them.
bash tests/check-docs.sh

# The README's builds: the default type and Release, with both compilers.
for compiler in g++ clang++; do
  for type in RelWithDebInfo Release; do
    CXX=$compiler cmake -S . -B "build-$compiler-$type" -DCMAKE_BUILD_TYPE=$type -DORVANT_WERROR=ON \
      -DORVANT_TESTS=ON >/dev/null
    cmake --build "build-$compiler-$type" -j "$jobs" >/dev/null
  done
done

# The block scan against the literal scan on arbitrary bytes.
CXX=clang++ cmake -S . -B build-fuzz -DORVANT_WERROR=ON -DORVANT_FUZZ=ON -DORVANT_SANITIZE=ON -DORVANT_TESTS=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-fuzz -j "$jobs" --target scan_fuzz
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/corpus"
cp tests/fuzz/corpus/* "$scratch/corpus"
if ! ./build-fuzz/tests/fuzz/scan_fuzz -max_total_time="${ORVANT_FUZZ_SECONDS:-60}" -max_len=4096 -artifact_prefix="$scratch/" \
    "$scratch/corpus" >"$scratch/fuzz.log" 2>&1; then
  tail -n 40 "$scratch/fuzz.log"
  echo "fuzz: the block scan and the literal scan differ"
  exit 1
fi
grep -E '^Done [0-9]+ runs' "$scratch/fuzz.log"

cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DORVANT_WERROR=ON -DORVANT_TESTS=ON -DORVANT_SANITIZE=ON >/dev/null
cmake --build build-sanitize -j "$jobs"
ctest --test-dir build-sanitize --output-on-failure -j "$jobs"
