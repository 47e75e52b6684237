# Cross-builds orvant for 64-bit ARM Linux (arm64) with Debian's cross compiler
# (g++-aarch64-linux-gnu):
#   cmake -S . -B build-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
# Tests and other programs built here run under qemu-user (qemu-aarch64), with
# the ARM C and C++ runtimes of the cross compiler's folder.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(ORVANT_CROSS_TRIPLET aarch64-linux-gnu)
# Another compiler may be named (-DCMAKE_CXX_COMPILER=clang++ for the fuzzer):
# clang is told the target, and finds the cross compiler's headers and
# libraries by itself.
if(NOT DEFINED CMAKE_C_COMPILER)
  set(CMAKE_C_COMPILER ${ORVANT_CROSS_TRIPLET}-gcc)
endif()
if(NOT DEFINED CMAKE_CXX_COMPILER)
  set(CMAKE_CXX_COMPILER ${ORVANT_CROSS_TRIPLET}-g++)
endif()
set(CMAKE_C_COMPILER_TARGET ${ORVANT_CROSS_TRIPLET})
set(CMAKE_CXX_COMPILER_TARGET ${ORVANT_CROSS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH /usr/${ORVANT_CROSS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

# The loader from the cross compiler's folder looks for libraries in
# /lib/aarch64-linux-gnu first, where Debian's own arm64 C library may be
# installed beside the PC's in another version (a mismatch that hangs the
# first thread a program starts): the cross libraries are named first, so
# that loader and library always match.
find_program(ORVANT_QEMU qemu-aarch64)
if(ORVANT_QEMU)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${ORVANT_QEMU} -L /usr/${ORVANT_CROSS_TRIPLET}
      -E LD_LIBRARY_PATH=/usr/${ORVANT_CROSS_TRIPLET}/lib)
endif()
