#!/usr/bin/env bash
# The README's pictures against the screen of a fresh run: the picture script
# makes every picture again in a scratch folder, and each one's screen text
# (an animation's last screen) must be the committed picture's. When the
# tool's screen changes, this fails until the pictures are made again with
# `bash doc/screens/make.sh` and committed.
# ORVANT and ORVANT_EXE name the binaries to run, as for the picture script.
set -euo pipefail
cd "$(dirname "$0")/.."
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fresh=$scratch/pictures

if ! bash doc/screens/make.sh "$fresh" >"$scratch/make.log" 2>&1; then
  cat "$scratch/make.log"
  echo "screens: the picture script failed"
  exit 1
fi

committed=$(cd doc/screens && ls -- *.svg | sort | tr '\n' ' ')
made=$(cd "$fresh" && ls -- *.svg | sort | tr '\n' ' ')
if [ "$committed" != "$made" ]; then
  echo "screens: doc/screens holds $committed but the script makes $made"
  exit 1
fi

failed=0
for picture in $committed; do
  size=$(stat -c %s "doc/screens/$picture")
  if [ "$size" -gt 102400 ]; then
    echo "screens: doc/screens/$picture is $size bytes, over 100 KiB"
    failed=1
  fi
  if ! diff -u --label "doc/screens/$picture" --label "a fresh run" \
      <(/usr/bin/python3 doc/screens/screens.py text "doc/screens/$picture") \
      <(/usr/bin/python3 doc/screens/screens.py text "$fresh/$picture"); then
    echo "screens: doc/screens/$picture differs from the screen of a fresh run"
    failed=1
  fi
done
[ "$failed" -eq 0 ] || { echo "screens: make the pictures again: bash doc/screens/make.sh"; exit 1; }
echo "screens: $(echo "$committed" | wc -w) pictures show the screen of a fresh run"
