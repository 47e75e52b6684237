#!/usr/bin/env bash
# What runs in a signal handler may call only async-signal-safe functions:
# the undefined symbols of the signal file's object, as nm lists them, must
# all stand in the "calls:" lines of that file's opening comment (beside the
# compiler's own: errno's place and the stack protector's). A call added to
# the file fails here until the list, and whoever reads it, agree.
# Usage: signal_calls.sh NM OBJECT SOURCE
set -euo pipefail
nm=$1 object=$2 source=$3

allowed=$(sed -n 's|^// calls: ||p' "$source" | tr ' ' '\n' | sed '/^$/d')
[ -n "$allowed" ] || { echo "no \"// calls:\" lines in $source"; exit 1; }
compilers='__errno_location __errno __stack_chk_fail __stack_chk_guard'

unlisted=()
while read -r symbol; do
  grep -qxF -- "$symbol" <<<"$allowed"$'\n'"${compilers// /$'\n'}" || unlisted+=("$symbol")
done < <("$nm" -u -C "$object" | awk '{ $1 = ""; sub(/^ /, ""); print }')

if [ ${#unlisted[@]} -gt 0 ]; then
  echo "$(basename "$source") calls what its list of signal-safe calls does not name:"
  printf '  %s\n' "${unlisted[@]}"
  exit 1
fi
echo "every call of $(basename "$source") is on its list"
