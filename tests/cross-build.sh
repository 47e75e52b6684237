#!/usr/bin/env bash
# Cross-builds orvant and its unit tests for another system or processor, in
# the build folder given, with the toolchain file given: GoogleTest first,
# from Debian's sources (once; kept in the build folder), then the tool,
# warnings as errors. Used by the Windows and the ARM stage of the tests.
# Usage: tests/cross-build.sh BUILD_DIR TOOLCHAIN_FILE
set -euo pipefail
cd "$(dirname "$0")/.."
build=$1
toolchain=$2
jobs=$(nproc)

if [ ! -f "$build/googletest-install/lib/cmake/GTest/GTestConfig.cmake" ]; then
  cmake -S /usr/src/googletest -B "$build/googletest" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DBUILD_GMOCK=OFF \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$build/googletest-install" >/dev/null
  cmake --build "$build/googletest" -j "$jobs" --target install >/dev/null
fi
cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVANT_WERROR=ON \
  -DORVANT_TESTS=ON -DCMAKE_PREFIX_PATH="$build/googletest-install" >/dev/null
cmake --build "$build" -j "$jobs"
