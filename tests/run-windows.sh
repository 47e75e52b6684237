#!/usr/bin/env bash
# The Windows stage of the tests: orvant.exe and the unit tests cross-built
# with mingw-w64 (GoogleTest too, from Debian's sources), then the unit tests
# and the redirected end-to-end suites run under wine, in a wine prefix of
# their own inside the build folder.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=$root/build-windows
toolchain=$root/cmake/mingw-w64-x86_64.cmake
jobs=$(nproc)

bash tests/cross-build.sh "$build" "$toolchain"

# One .exe that needs only what every Windows has.
imports=$(x86_64-w64-mingw32-objdump -p "$build/orvant.exe" | sed -n 's/^\tDLL Name: //p' | sort | tr '\n' ' ')
for dll in $imports; do
  case "${dll^^}" in
    KERNEL32.DLL|MSVCRT.DLL|ADVAPI32.DLL) ;;
    *) echo "orvant.exe imports $dll (all: $imports)"; exit 1 ;;
  esac
done
echo "orvant.exe imports: $imports"

# The manifest and the version information, read back from the .exe.
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
resources=$(x86_64-w64-mingw32-windres -J coff -O rc -i "$build/orvant.exe")
for expected in "FILEVERSION ${version//./, }, 0" "VALUE \"FileVersion\", \"$version\"" \
    "VALUE \"ProductName\", \"orvant\"" "VALUE \"LegalCopyright\", \"Copyright 2026 The ORVANT developers. MIT" \
    '<longPathAware xmlns=""http://schemas.microsoft.com/SMI/2016/WindowsSettings"">true</longPathAware>' \
    '<supportedOS Id=""{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}""/>' '<supportedOS Id=""{35138b9a-5d96-4fbd-8e2d-a2440225f93a}""/>' \
    '<requestedExecutionLevel level=""asInvoker""'; do
  if ! grep -qF -- "$expected" <<<"$resources"; then
    echo "orvant.exe's resources lack: $expected"
    exit 1
  fi
done
echo "orvant.exe carries its manifest and version $version"

# A wine prefix of its own, made before the first test (its first start
# prints on stderr, which the tests keep empty), and a server kept alive for
# the whole run. Root's read-only case runs as the user 65534, with a prefix
# of that user's in a temporary folder of its own, which that user can reach
# wherever the clone lies (the test runs a copy of orvant.exe from there too).
export WINEPREFIX=$build/wine WINEDEBUG=-all
scratch=$(mktemp -d)
nobody_prefix=$scratch/wine-65534
as_nobody=(setpriv --reuid=65534 --regid=65534 --clear-groups env HOME=/nonexistent WINEPREFIX="$nobody_prefix")
stop_wine() {
  wineserver -k 2>/dev/null || true
  if [ "$(id -u)" -eq 0 ]; then "${as_nobody[@]}" wineserver -k 2>/dev/null || true; fi
}
finish() {
  stop_wine
  rm -rf "$scratch"
}
trap finish EXIT
# Runs a step quietly; when it fails, says which, with what it printed.
step() {
  local what=$1
  shift
  if ! "$@" </dev/null >"$scratch/step.log" 2>&1; then
    echo "run-windows.sh: $what failed ($*):"
    tail -n 20 "$scratch/step.log"
    exit 1
  fi
}
stop_wine  # a server left from an earlier run would not stay for this one
mkdir -p "$WINEPREFIX"
step "starting the wine server" wineserver -p
step "making the wine prefix $WINEPREFIX" wineboot -i

# The console under tmux first: while a second user's wine runs beside it,
# wine's console takes seconds to hand over a key.
ctest --test-dir "$build" --output-on-failure -R '^e2e[.]test_windows_console$'

if [ "$(id -u)" -eq 0 ]; then
  chmod 755 "$scratch"
  mkdir "$nobody_prefix"
  chown 65534:65534 "$nobody_prefix"
  # From a folder that user may enter: the clone's may be closed to it.
  cd "$scratch"
  step "starting the wine server of the user 65534" "${as_nobody[@]}" wineserver -p
  step "making the wine prefix $nobody_prefix of the user 65534" "${as_nobody[@]}" wineboot -i
  cd "$root"
  export ORVANT_WINEPREFIX_65534=$nobody_prefix
fi
ctest --test-dir "$build" --output-on-failure -j "$jobs" -E '^e2e[.]test_windows_console$'

# The ZIP holds the tool, README.txt for Windows, the README, the licence and
# the manual page as text made for Windows, every text with CR LF lines; the
# tool in it runs.
(cd "$build" && rm -f orvant-*-win64.zip && cpack -G ZIP >/dev/null)
zip_file=$(echo "$build"/orvant-*-win64.zip)
listed=$(unzip -Z1 "$zip_file" | sed 's|^[^/]*/||' | sort | tr '\n' ' ')
if [ "$listed" != "LICENSE README.md README.txt orvant.exe orvant.txt " ]; then
  echo "the ZIP holds: $listed"
  exit 1
fi
unpacked=$scratch/unpacked
unzip -q "$zip_file" -d "$unpacked"
for text in LICENSE README.md README.txt orvant.txt; do
  bare=$(grep -c -v $'\r$' "$unpacked"/*/"$text" || true)
  if [ "$bare" != 0 ] || [ -n "$(tail -c 1 "$unpacked"/*/"$text" | tr -d '\n')" ]; then
    echo "$text in the ZIP has $bare lines without CR LF, or no line end at its end"
    exit 1
  fi
done
grep -q "echo y| orvant" "$unpacked"/*/README.txt
grep -qF '& "C:\My Tools\orvant.exe" x.wad' "$unpacked"/*/README.txt
manual=$(echo "$unpacked"/*/orvant.txt)
grep -q "^NAME" "$manual"
grep -q "orvant /?" "$manual"
# Nothing that holds only on Linux, and no word broken by hyphenation.
for linux_only in FILES ENVIRONMENT /dev/null inode bash SIGTSTP /usr/share "man orvant" "printf y" locale wcwidth; do
  if grep -qF -- "$linux_only" "$manual"; then
    echo "orvant.txt holds Linux-only text: $linux_only"
    exit 1
  fi
done
if grep -qE -- '[A-Za-z]-'$'\r''$' "$manual"; then
  echo "orvant.txt breaks words at line ends:"
  grep -E -- '[A-Za-z]-'$'\r''$' "$manual"
  exit 1
fi
# Every line within 80 columns, the long message examples too.
if LC_ALL=C grep -qE -- '^.{81,}'$'\r''$' "$manual"; then
  echo "orvant.txt has lines past 80 columns:"
  LC_ALL=C grep -E -- '^.{81,}'$'\r''$' "$manual"
  exit 1
fi
wine "$unpacked"/*/orvant.exe samples/sample.wad </dev/null | tail -n 1
