#!/usr/bin/env bash
# Benchmarks orvant next to cat and grep over the same files:
# - a 1 GiB PWAD and freedoom2.wad, warm cache: the listing (output to
#   /dev/null), a rename of a marker in the directory at the end, and the
#   listing's peak RSS;
# - the 1 GiB PWAD copied with cp, warm (the cache then holds the copy in
#   small pages, which makes mapping it dearer);
# - the 1 GiB PWAD cold: dropped from the cache before every run.
# Installs what it needs (hyperfine, GNU time, Freedoom) where missing.
# Usage: bench/run.sh [runs]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bash "$here/../tests/install-deps.sh" hyperfine time
bin=${ORVANT_BIN:-$here/../build/orvant}
runs=${1:-10}
work=$(mktemp -d "${TMPDIR:-/var/tmp}/orvant-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT

/usr/bin/python3 "$here/make_bench_wads.py" "$work"
cd "$work"
cat big.wad freedoom2.wad >/dev/null

measure() {  # the JSON file to write, then hyperfine's options and commands
  local out=$1; shift
  hyperfine -N --style none --export-json "$out" "$@" >/dev/null 2>&1
}
measure 1-big.json --warmup 2 --runs "$runs" -n cat "cat big.wad" -n grep "grep -c -a -F MAP01 big.wad" \
  -n listing "$bin big.wad" -n rename "$bin big.wad map32 map32"
measure 2-small.json --warmup 2 --runs "$runs" -n cat "cat freedoom2.wad" \
  -n grep "grep -c -a -F MAP01 freedoom2.wad" -n listing "$bin freedoom2.wad" \
  -n rename "$bin freedoom2.wad map32 map32"
rss_big=$(/usr/bin/time -f %M "$bin" big.wad 2>&1 >/dev/null | tail -n 1)
rss_small=$(/usr/bin/time -f %M "$bin" freedoom2.wad 2>&1 >/dev/null | tail -n 1)
measure 4-cold.json --runs 5 --prepare "/usr/bin/python3 $here/evict.py big.wad" \
  -n cat "cat big.wad" -n listing "$bin big.wad"
cp big.wad copied.wad
cat copied.wad >/dev/null
measure 3-copied.json --warmup 2 --runs "$runs" -n cat "cat copied.wad" -n listing "$bin copied.wad"

/usr/bin/python3 - "$(stat -c %s big.wad)" "$(stat -c %s freedoom2.wad)" "$rss_big" "$rss_small" <<'PY'
import json, statistics, sys
big, small = int(sys.argv[1]), int(sys.argv[2])
runs = [("1-big.json", "1 GiB PWAD, warm", big, sys.argv[3]),
        ("2-small.json", "freedoom2.wad, warm", small, sys.argv[4]),
        ("3-copied.json", "1 GiB PWAD copied with cp, warm", big, None),
        ("4-cold.json", "1 GiB PWAD, cold", big, None)]
for name, label, size, rss in runs:
    results = {r["command"]: statistics.median(r["times"]) for r in json.load(open(name))["results"]}
    print(f"{label} ({size / 2**20:.0f} MiB), medians:")
    for command, median in results.items():
        rate = size / median / 1e6
        print(f"  {command:8} {median * 1000:9.2f} ms  {rate:9.0f} MB/s  {median / results['cat']:5.2f} x cat")
    if rss:
        print(f"  listing peak RSS: {int(rss) / 1024:.1f} MiB")
PY
