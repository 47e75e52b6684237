#!/usr/bin/env bash
# Installs the Debian packages that building and testing orvant need, where
# they are missing: the compiler and CMake, GoogleTest, Freedoom and the omg
# WAD reader for the real-WAD tests, the dsda-doom engine and the glbsp and
# zdbsp node builders for the engine test, tmux for the terminal tests, zsh
# and fish for their completions, strace for the system calls, clang for the
# fuzzer, dpkg-dev, lintian, groff and man for the package tests,
# build-essential and bash-completion for the README's commands
# (tests/check-docs.sh), and for the Windows build mingw-w64 (its -posix
# compilers), GoogleTest's sources to cross-build, wine to run the result, and
# Xvfb and xdotool for wine's own console window; for the arm64 build
# Debian's cross compiler, qemu-user to run what it builds, and from Debian's
# arm64 archive the C and C++ runtimes (whose package data give the arm64
# package's dependencies) and clang's runtimes (for the fuzzer); for the DOS
# build DOSBox and the 32-bit C headers that the library's headers include
# for -m16. The last three sets only on x86-64, where those stages run. The
# 32-bit headers are installed without what they recommend: gcc-multilib
# conflicts with the arm64 cross compiler, and apt would remove that.
# Further packages may be named as arguments (the benchmark's, say).
set -euo pipefail

packages=(build-essential cmake g++ make libgtest-dev freedoom python3 python3-omg dsda-doom glbsp zdbsp tmux zsh fish clang
          util-linux strace libclang-rt-dev dpkg-dev lintian groff-base man-db bash-completion "$@")
# The cross-built stages run on a PC (the benchmark, on an ARM machine too).
if [ "$(dpkg --print-architecture)" = amd64 ]; then
  packages+=(g++-mingw-w64-x86-64-posix mingw-w64-tools googletest wine wine64 xvfb xdotool
             g++-aarch64-linux-gnu qemu-user libc6:arm64 libstdc++6:arm64 libclang-rt-dev:arm64)
fi
dos_packages=()
[ "$(dpkg --print-architecture)" != amd64 ] || dos_packages=(dosbox libc6-dev-i386 unzip)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
dos_missing=()
for p in "${dos_packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || dos_missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && [ ${#dos_missing[@]} -eq 0 ] && exit 0

echo "installing: ${missing[*]} ${dos_missing[*]}"
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
if [[ " ${missing[*]}" == *:arm64* ]] && ! dpkg --print-foreign-architectures | grep -qx arm64; then
  "${sudo[@]}" dpkg --add-architecture arm64
fi
"${sudo[@]}" apt-get update -qq
[ ${#missing[@]} -eq 0 ] || DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq "${missing[@]}" >/dev/null
[ ${#dos_missing[@]} -eq 0 ] ||
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${dos_missing[@]}" >/dev/null
