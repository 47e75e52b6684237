#!/usr/bin/env bash
# The size of the shared code as the DOS build compiles it: every source
# under src/ that is no system's own (posix_*, windows_*, dos_*, the entries)
# compiled with the DOS build's flags, without exceptions; the sources that
# do not compile so are named with their first error, and are then compiled
# with exceptions for the measure alone. All are linked from the driver's
# RunWithArguments with the unused sections dropped, the systems' functions
# left undefined, once as they are and once with link-time optimisation, and
# the code's and constants' bytes printed: what the shared code takes of the
# 64 KiB that a .COM has for everything. Last, the whole ORVANT.COM as it
# links today, with link-time optimisation: the shared code, the DOS files
# and the runtime, the throws that remain ending the run
# (tests/dos_throw_ends_run.cpp); its image and zeroed data, and what that
# leaves of the segment for the stack and the heap; and the same as a
# small-model .EXE (cmake/msdos-exe.ld), written to $ORVANT_DOS_EXE when
# that names a file.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/generated/front"
version=$(sed -n 's/^project(orvant VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
sed "s/@PROJECT_VERSION@/$version/" src/front/version.h.in >"$work/generated/front/version.h"

flags=(-std=c++20 -m16 -march=i386 -ffreestanding -fno-exceptions -fno-rtti -fno-pic -fno-pie
       -fno-asynchronous-unwind-tables -fno-unwind-tables -fno-stack-protector -fno-threadsafe-statics
       -ffunction-sections -fdata-sections -Os -DNDEBUG -Isrc/dos_bridge -Isrc -I"$work/generated")
entry=_ZN6orvant16RunWithArgumentsEiPKPKcNS_9HelpStyleE
measure() {
  local label=$1 objects=$2
  shift 2
  g++ "${flags[@]}" "$@" -nostdlib -static -no-pie -Wl,-T,cmake/msdos-com.ld -Wl,--gc-sections -Wl,-e,$entry \
    -Wl,--unresolved-symbols=ignore-all -Wl,--defsym=__dso_handle=0 -Wl,--noinhibit-exec \
    -Wl,--no-warn-rwx-segments -Wl,--build-id=none -o "$work/$objects.elf" "$work/$objects"/*.o >/dev/null 2>&1 || true
  size -A "$work/$objects.elf" | awk -v label="$label" '
    $1 == ".text" { text = $2 } $1 == ".rodata" { rodata = $2 } $1 ~ /^\.(data|bss)$/ { data += $2 }
    END { printf "shared code for DOS, %s: .text %d, .rodata %d, .data and .bss %d bytes\n", label, text, rodata, data }'
}

for variant in plain lto; do
  mkdir -p "$work/$variant"
  extra=()
  [ "$variant" = plain ] || extra=(-flto)
  for source in $(git ls-files 'src/*.cpp' | grep -v -E '/(posix|windows|dos)_|/main\.cpp$'); do
    object=$work/$variant/$(basename "$source" .cpp).o
    if ! g++ "${flags[@]}" "${extra[@]}" -c "$source" -o "$object" 2>"$work/error"; then
      [ "$variant" = lto ] || echo "does not compile for DOS: $source: $(grep -m1 'error:' "$work/error" | sed 's/^[^ ]* error: //')"
      g++ "${flags[@]}" "${extra[@]}" -fexceptions -c "$source" -o "$object"
    fi
  done
  measure "$variant" "$variant" "${extra[@]}"
done

mkdir -p "$work/whole"
for source in $(git ls-files 'src/*.cpp' | grep -v -E '/(posix|windows)_|/(main|windows_main)\.cpp$') tests/dos_throw_ends_run.cpp; do
  object=$work/whole/$(basename "$source" .cpp).o
  g++ "${flags[@]}" -flto -c "$source" -o "$object" 2>/dev/null || g++ "${flags[@]}" -flto -fexceptions -c "$source" -o "$object"
done
if g++ "${flags[@]}" -flto -nostdlib -static -no-pie -Wl,-T,cmake/msdos-com.ld -Wl,--gc-sections -Wl,--build-id=none \
    -Wl,--no-warn-rwx-segments -o "$work/orvant.elf" "$work/whole"/*.o 2>"$work/link-errors"; then
  image_end=$((16#$(nm "$work/orvant.elf" | awk '$3 == "__image_end" { print $1 }')))
  bss_end=$((16#$(nm "$work/orvant.elf" | awk '$3 == "__bss_end" { print $1 }')))
  echo "whole ORVANT.COM, as it links today: $((image_end - 256)) bytes of file, $((bss_end - image_end)) of zeroed data;" \
       "$((65536 - bss_end)) bytes of the segment left for the stack and the heap"
else
  echo "whole ORVANT.COM does not link for DOS:"
  grep -o 'undefined reference to .*\|relocation truncated.*' "$work/link-errors" | c++filt | sort | uniq -c | head -20
fi
if g++ "${flags[@]}" -flto -nostdlib -static -no-pie -Wl,-T,cmake/msdos-exe.ld -Wl,--no-check-sections -Wl,--gc-sections \
    -Wl,--build-id=none -Wl,--no-warn-rwx-segments -o "$work/orvant-exe.elf" "$work/whole"/*.o 2>"$work/link-errors"; then
  symbol() { echo $((16#$(nm "$work/orvant-exe.elf" | awk -v name="$1" '$3 == name { print $1 }'))); }
  code=$(size -A "$work/orvant-exe.elf" | awk '$1 == ".text" { print $2 }')
  echo "whole ORVANT.EXE, small model, as it links today: $code bytes of code in its segment;" \
       "$(symbol __image_end) bytes of data and $(( $(symbol __bss_end) - $(symbol __image_end) )) of zeroed data in the other," \
       "$((65536 - $(symbol __bss_end))) left there for the stack and the heap"
  [ -z "${ORVANT_DOS_EXE:-}" ] || objcopy -O binary "$work/orvant-exe.elf" "$ORVANT_DOS_EXE"
fi
