#!/usr/bin/env bash
# The DOS stage of the tests: the DOS layers (the program's own runtime, the
# console through the BIOS, the file layer through int 21h, the command
# tail) built with cmake/msdos-i386.cmake into DOSTEST.COM, with SCRDUMP.COM,
# which writes the text screen from video memory to a file; both run in
# DOSBox, DOSTEST also as a small-model .EXE (DOSTEST.EXE: code and data in
# segments of their own). Headless (SDL's dummy video) for what is redirected; in Xvfb, with
# keys typed by xdotool, for the one key read from the keyboard. Each run
# writes its output and the ERRORLEVEL into files of a temporary folder
# mounted as C:, which are then compared here; a run that hangs is ended by
# timeout. Then ORVANT.COM itself, built by the top-level CMakeLists with
# the same toolchain, its sizes printed, and its cases run in DOSBox against
# the Linux build (tests/dos_program_cases.py).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=$root/build-dos-tests
jobs=$(( $(nproc) < 6 ? $(nproc) : 6 ))

cmake -S tests/dos -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/msdos-i386.cmake" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "$jobs" >/dev/null
for program in DOSTEST.COM DOSTEST.EXE SCRDUMP.COM; do echo "$program: $(stat -c %s "$build/$program") bytes"; done

work=$(mktemp -d)
xvfb_pid=
cleanup() {
  [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/cd" "$work/home"
failures=0

# run_dosbox NAME LINE...: the lines run in DOSBox from C:, with echo off,
# and DOSBox then ends; DOSBox's own settings file goes to a home folder of
# the run's own. A run that has not ended in two minutes fails.
run_dosbox() {
  local name=$1
  shift
  {
    printf '[dosbox]\nmachine=svga_s3\nmemsize=4\n[cpu]\ncore=normal\ncycles=max\n[autoexec]\n@echo off\n'
    printf 'mount c %s\nmount d %s -t cdrom\nc:\n' "$drive" "$work/cd"
    printf '%s\n' "$@"
    printf 'exit\n'
  } >"$work/$name.conf"
  if ! HOME=$work/home SDL_VIDEODRIVER=${SDL_VIDEODRIVER:-dummy} timeout 120 dosbox -conf "$work/$name.conf" \
      >"$work/$name.log" 2>&1; then
    echo "FAIL $name: DOSBox did not end well:"
    cat "$work/$name.log"
    exit 1
  fi
}

# A line that runs a case with its output in NAME.OUT and its ERRORLEVEL in
# NAME.ST. DOS opens an IF's redirection whatever the IF finds, so the file
# is empty for 0 and holds E for 1 or more.
case_line() { echo "$program $2 >$1.OUT"; echo "IF ERRORLEVEL 1 ECHO E>$1.ST"; }

# expect NAME STATUS: NAME.OUT, CR LF lines, holds standard input's lines,
# and the run ended with STATUS.
expect() {
  local name=$1 status=$2 got
  got=$([ -s "$drive/$1.ST" ] && echo 1 || echo 0)
  if ! diff -a <(sed 's/$/\r/') "$drive/$name.OUT" >"$work/$name.diff" || [ "$got" != "$status" ]; then
    echo "FAIL $program $name (status $got, expected $status):"
    cat -A "$work/$name.diff"
    failures=$((failures + 1))
  else
    echo "ok   $program $name"
  fi
}

# The same cases for the .COM and for the small-model .EXE, each in a folder
# of its own as C:.
for program in DOSTEST.COM DOSTEST.EXE; do
drive=$work/${program##*.}
mkdir -p "$drive"
cp "$build/$program" "$build/SCRDUMP.COM" "$drive/"
# 20 bytes: the signature, 8 zero bytes, 01234567.
printf 'PWAD\0\0\0\0\0\0\0\00001234567' >"$drive/T.WAD"
cp "$drive/T.WAD" "$work/cd/R.WAD"

run_dosbox redirected \
  "$(case_line WORDS 'WORDS  one   two "three four"  /? --list')" \
  "$(case_line FILE 'FILE T.WAD')" \
  "$(case_line READONLY 'READONLY D:R.WAD')" \
  "$(case_line MISSING 'FILE NOSUCH.WAD')" \
  "$(case_line DIV DIV)" \
  "$(case_line BYTES BYTES)" \
  "$(case_line ARENA ARENA)" \
  "SET ORVANT_SCAN_FILTER=portable" \
  "$(case_line ENV 'ENV ORVANT_SCAN_FILTER')" \
  "$(case_line UNSET 'ENV ORVANT_NOTHING')" \
  "ECHO y>KEYIN.TXT" \
  "$program KEY <KEYIN.TXT >KEY.OUT" \
  "IF ERRORLEVEL 1 ECHO E>KEY.ST" \
  "cls" \
  "$program BOTTOM" \
  "$program SCREEN 30" \
  "SCRDUMP SCREEN.OUT"

# Quotes are bytes on DOS; blanks make no words.
expect WORDS 0 <<'EOF'
[one]
[two]
["three]
[four"]
[/?]
[--list]
EOF
# A write of no bytes cuts nothing; an offset before the start is DOS's seek error.
expect FILE 0 <<'EOF'
length 20
written 4 0
none written 0 20
read 6 ADABCD
at end 0 0
sync 0
longer 0 23
back 0 20
before 25
lock 1
missing 2 File not found refusal 0
EOF
expect MISSING 1 <<'EOF'
open 2 File not found
EOF
if ! cmp -s "$drive/T.WAD" <(printf 'PWADABCD\0\0\0\00001234567'); then
  echo "FAIL $program FILE: T.WAD holds:"; od -c "$drive/T.WAD"; failures=$((failures + 1))
fi
# DOSBox's CD-ROM takes a read-write open as a read-only one: the write
# then fails, as it would on a read-only drive.
expect READONLY 0 <<'EOF'
read-write opened, write 5 Access denied
write-only 5 Access denied refusal 1
read-only opened
EOF
expect DIV 0 < <(python3 - <<'EOF'
def truncated(x, y):
    q = abs(x) // abs(y)
    q = -q if (x < 0) != (y < 0) else q
    return q, x - q * y
a, b, n, m = 0x123456789ABCDEF, 1000003, -7777777777, 2**64 - 1
for x, y in ((a, b), (n, b), (a, n)):
    print(*truncated(x, y))
for y in (10, 0x100000001):
    print('%016x %016x' % (m // y, m % y))
EOF
)
expect BYTES 0 <<'EOF'
0101234789
1234734789
12347347--
1 1
8
10 - - 0
EOF
# The arena's blocks are taken again once given back, and merge into one;
# more than it holds goes to the trap: status 1, nothing after it.
arena_blocks=$(sed -n '2s/^taken //p' "$drive/ARENA.OUT" | tr -d '\r')
expect ARENA 1 <<EOF
arena above 8 KiB 1
taken $arena_blocks
taken $arena_blocks
whole again
grown 2000
EOF
expect ENV 0 <<<'[portable]'
expect UNSET 0 <<<'unset'
# Redirected input: its one byte is the key; the line goes to the output.
expect KEY 0 <<'EOF'
PRESS A KEY
KEY 121
EOF

# The screen: 30 lines from a cleared screen, its last row written before,
# scroll the window of rows 1 to 24 and leave row 25 as it was, the bytes
# shown as their glyphs (01h, B0h, DBh as they are); the cursor given back
# below the last line, in its own shape.
screen_expected() {
  printf 'CURSOR %s %s\r\n' "$1" "$2"
  python3 - "$3" "$4" <<'EOF'
import sys
first, last = int(sys.argv[1]), int(sys.argv[2])
rows = [b'LINE %d \x01\xb0\xdb' % i for i in range(first, last + 1)]
rows += [b''] * (24 - len(rows)) + [b'BOTTOM ROW']
sys.stdout.buffer.write(b''.join(r.ljust(80) + b'\r\n' for r in rows))
EOF
}
if ! cmp -s "$drive/SCREEN.OUT" <(screen_expected "24 1" 0607 8 30); then
  echo "FAIL $program SCREEN:"; diff <(screen_expected "24 1" 0607 8 30 | cat -A) <(cat -A "$drive/SCREEN.OUT") || true
  failures=$((failures + 1))
else
  echo "ok   $program SCREEN"
fi

done
drive=$work/COM

# The key from the keyboard: DOSBox in Xvfb, its window found and N typed
# into it while the question waits; the screen then read back.
have_screen=
if command -v Xvfb >/dev/null && command -v xdotool >/dev/null && command -v tmux >/dev/null; then
  have_screen=1
  display=:$((90 + RANDOM % 100))
  Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  export DISPLAY=$display
  for _ in $(seq 50); do xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.1; done
  SDL_VIDEODRIVER=x11 run_dosbox keyboard "cls" "DOSTEST.COM KEY" "SCRDUMP KEYSCR.OUT" &
  dosbox_pid=$!
  window=$(timeout 30 xdotool search --sync --onlyvisible --class dosbox | head -1 || true)
  # The question is on the screen once the key is waited for; typed before,
  # the key would wait in the BIOS's buffer all the same.
  [ -z "$window" ] || { sleep 1; xdotool windowfocus --sync "$window" key n || true; }
  wait "$dosbox_pid" || true
  if [ -z "$window" ]; then
    echo "FAIL KEYBOARD: no DOSBox window"; failures=$((failures + 1))
  elif ! cmp -s "$drive/KEYSCR.OUT" <(printf 'CURSOR 3 1 0607\r\n'; python3 -c '
import sys
rows = [b"PRESS A KEY", b"KEY 110"] + [b""] * 23
sys.stdout.buffer.write(b"".join(r.ljust(80) + b"\r\n" for r in rows))'); then
    echo "FAIL KEYBOARD:"; cat -A "$drive/KEYSCR.OUT"; failures=$((failures + 1))
  else
    echo "ok   KEYBOARD"
  fi
fi

# ORVANT.COM, built from the same sources by the top-level CMakeLists, and
# its sizes: the file, the code in its segment, and what the data leave of
# theirs for the heap and the stack.
program_build=$root/build-dos-orvant
cmake -S . -B "$program_build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/msdos-i386.cmake" -DCMAKE_BUILD_TYPE=Release \
  -DORVANT_WERROR=ON >/dev/null
cmake --build "$program_build" -j "$jobs" >/dev/null
elf=$program_build/orvant.elf
symbol() { echo $((16#$(nm "$elf" | awk -v name="$1" '$3 == name { print $1 }'))); }
code=$(size -A "$elf" | awk '$1 == ".text" { print $2 }')
echo "ORVANT.COM: $(stat -c %s "$program_build/ORVANT.COM") bytes; code $code bytes of its 65536;" \
     "data $(symbol __bss_end) bytes of theirs, $((65536 - $(symbol __bss_end))) left for the heap and the stack"

# The ZIP: ORVANT.COM as built, README.TXT and ORVANT.TXT with CR LF lines
# of at most 80 columns.
(cd "$program_build" && cpack -G ZIP >/dev/null)
zip=$program_build/orvant-$(sed -n 's/^project(orvant VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)-dos.zip
mkdir "$work/zip"
unzip -q "$zip" -d "$work/zip"
zip_fault=
[ "$(cd "$work/zip" && ls | tr '\n' ' ')" = "ORVANT.COM ORVANT.TXT README.TXT " ] || zip_fault="it holds $(ls "$work/zip")"
cmp -s "$work/zip/ORVANT.COM" "$program_build/ORVANT.COM" || zip_fault="$zip_fault; ORVANT.COM is not the one built"
for text in ORVANT.TXT README.TXT; do
  [ -s "$work/zip/$text" ] && ! grep -q -v $'\r$' "$work/zip/$text" || zip_fault="$zip_fault; $text has lines without CR LF"
  ! tr -d '\r' <"$work/zip/$text" | grep -q '.\{81\}' || zip_fault="$zip_fault; $text has lines over 80 columns"
done
if [ -n "$zip_fault" ]; then
  echo "FAIL ZIP: $zip_fault"; failures=$((failures + 1))
else
  echo "ok   $(basename "$zip"): ORVANT.COM, ORVANT.TXT, README.TXT"
fi

# ORVANT.COM against the Linux build on the same files and words.
linux=${ORVANT:-$root/build/orvant}
if [ ! -x "$linux" ]; then
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVANT_WERROR=ON -DORVANT_TESTS=ON >/dev/null
  cmake --build build -j "$jobs" --target orvant >/dev/null
fi
mkdir "$work/program"
if ! /usr/bin/python3 tests/dos_program_cases.py "$program_build/ORVANT.COM" "$linux" "$work/program"; then
  failures=$((failures + 1))
fi

# ORVANT.COM's screen against the Linux build's on an 80 by 25 tmux pane:
# the listing, a list that scrolls, a rename asked and answered Y and N.
if [ -n "$have_screen" ]; then
  mkdir "$work/screen"
  if ! /usr/bin/python3 tests/dos_screen_cases.py "$program_build/ORVANT.COM" "$build/SCRDUMP.COM" "$linux" \
      "$work/screen"; then
    failures=$((failures + 1))
  fi
  kill "$xvfb_pid" 2>/dev/null || true
  wait "$xvfb_pid" 2>/dev/null || true
  xvfb_pid=
else
  echo "FAIL screen: needs Xvfb, xdotool and tmux"; failures=$((failures + 1))
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures DOS case(s) failed"
  exit 1
fi
echo "DOS stage passed"
