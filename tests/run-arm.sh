#!/usr/bin/env bash
# The ARM stage of the tests: orvant and the unit tests cross-built for 64-bit
# ARM Linux (arm64) with Debian's cross compiler (GoogleTest too, from
# Debian's sources), then run under qemu-user: the unit tests (every scan
# filter, NEON among them), the end-to-end suites whose output is redirected,
# the arm64 Debian package, a bounded fuzz run of the scan built with clang
# for aarch64, and the benchmark on a small input.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=$root/build-arm64
toolchain=$root/cmake/aarch64-linux-gnu.cmake
# As the toolchain file names it for the tests.
emulator=(qemu-aarch64 -L /usr/aarch64-linux-gnu -E LD_LIBRARY_PATH=/usr/aarch64-linux-gnu/lib)
jobs=$(nproc)

bash tests/cross-build.sh "$build" "$toolchain"

machine=$(readelf -h "$build/orvant" | sed -n 's/^ *Machine: *//p')
if [ "$machine" != AArch64 ]; then
  echo "build-arm64/orvant is built for $machine, not AArch64"
  exit 1
fi

# The unit tests, the redirected end-to-end suites and the package (its
# binary run under the emulator).
ctest --test-dir "$build" --output-on-failure -j "$jobs"

# The block scan against the literal scan on arbitrary bytes, with the NEON
# filter among those the fuzzer picks. LeakSanitizer cannot run under the
# emulator; AddressSanitizer and UndefinedBehaviorSanitizer still do their
# work.
cmake -S . -B "$build/fuzz" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_CXX_COMPILER=clang++ \
  -DORVANT_WERROR=ON -DORVANT_FUZZ=ON -DORVANT_SANITIZE=ON -DORVANT_TESTS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  >/dev/null
cmake --build "$build/fuzz" -j "$jobs" --target scan_fuzz
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/corpus"
cp tests/fuzz/corpus/* "$scratch/corpus"
if ! ASAN_OPTIONS=detect_leaks=0 "${emulator[@]}" "$build/fuzz/tests/fuzz/scan_fuzz" \
    -max_total_time="${ORVANT_FUZZ_SECONDS:-60}" -max_len=4096 -artifact_prefix="$scratch/" "$scratch/corpus" \
    >"$scratch/fuzz.log" 2>&1; then
  tail -n 40 "$scratch/fuzz.log"
  echo "fuzz (arm64): the block scan and the literal scan differ"
  exit 1
fi
echo "fuzz (arm64): $(grep -E '^Done [0-9]+ runs' "$scratch/fuzz.log")"

# The benchmark that measures the filter on a real ARM machine, here under
# the emulator on small files, only to show that it runs: its figures say
# nothing of the processor.
if ! ORVANT_BIN="${emulator[*]} $build/orvant" ORVANT_BENCH_MIB=16 bash bench/run.sh 2 >"$scratch/bench.log" 2>&1; then
  cat "$scratch/bench.log"
  echo "bench (arm64): bench/run.sh failed under the emulator"
  exit 1
fi
echo "bench (arm64): bench/run.sh ran under the emulator on a 16 MiB PWAD"
