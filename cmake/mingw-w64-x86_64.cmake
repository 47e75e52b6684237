# Cross-builds orvant.exe for 64-bit Windows with Debian's mingw-w64:
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
# The -posix compilers carry the POSIX threading flavour of the C++ runtime;
# the unversioned names point to the win32 one, which lacks std::mutex
# (GoogleTest needs it). Tests and other .exe files run under wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(ORVANT_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${ORVANT_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ORVANT_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${ORVANT_MINGW_PREFIX}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${ORVANT_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

find_program(ORVANT_WINE wine)
if(ORVANT_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${ORVANT_WINE})
endif()
