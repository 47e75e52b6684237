#!/usr/bin/env bash
# Benchmarks the listing of a 1 GiB worst-case PWAD (no stop pattern, so the
# scan covers every byte) against `cat FILE >/dev/null` and against the
# floor (bench/read_floor.cpp: one core mapping the file 8 MiB at a time and
# ORing every byte, nothing else), all three in the same hyperfine run, in
# four states of the page cache:
#   (a) warm, cached in large pages, as after an earlier run or a fresh write;
#   (b) warm just after `cp` (the copy is cached in small pages);
#   (c) cold: the file dropped from the cache before every run;
#   (d) warm, cached in 4 KiB pages: a cold copy prefetched with
#       posix_fadvise(WILLNEED) (bench/prefetch.py).
# After a cold listing, the share of the file cached in large pages. Then
# freedoom2.wad warm and a rename in the directory at the end of both
# files; two renames through a taken slot against two listings, with the
# directory sound and damaged; the listing's peak RSS on a 4 GiB file without markers, and the
# memory a listing takes per marker on a 100 MB file packed with markers,
# and --list's on that file.
# Installs what it needs (hyperfine, GNU time, Freedoom) where missing.
# Usage: bench/run.sh [runs]   (runs per command, 15 unless given; taken in
# rounds of three)
# ORVANT_BIN names the binary, or a command that runs it (qemu-aarch64 and
# its options, then build-arm64/orvant, in tests/run-arm.sh);
# ORVANT_BENCH_MIB the size of the large PWAD in MiB (1024 unless given; the
# file without markers is four times that, the packed one a tenth).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bash "$here/../tests/install-deps.sh" hyperfine time
bin=("$here/../build/orvant")
[ -z "${ORVANT_BIN:-}" ] || read -ra bin <<<"$ORVANT_BIN"
mib=${ORVANT_BENCH_MIB:-1024}
runs=${1:-15}
work=$(mktemp -d "${TMPDIR:-/var/tmp}/orvant-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT

/usr/bin/python3 "$here/make_bench_wads.py" "$work" $((mib << 20))
floor=$work/read_floor
"${CXX:-c++}" -O2 -std=c++20 -o "$floor" "$here/read_floor.cpp"
cd "$work"
evict() { /usr/bin/python3 "$here/evict.py" "$@"; }

# The machine's speed drifts while other work runs on it, and hyperfine runs
# all the runs of one command before the next: so each measurement is taken
# in rounds of three runs of each command, and the medians are over all
# rounds.
rounds=$(( (runs + 2) / 3 ))
measure() {  # the name of the JSON files to write, the PWAD, then hyperfine's options
  local out=$1 file=$2 round; shift 2
  for ((round = 0; round < rounds; round++)); do
    hyperfine -N --style none --export-json "$out.$round" --runs 3 "$@" \
      -n cat "cat $file" -n floor "$floor $file" -n listing "${bin[*]} $file" >/dev/null 2>&1
  done
}

# (a) an earlier run, and the fresh write before it, leave big.wad in large pages.
"${bin[@]}" big.wad >/dev/null
measure a.json big.wad --warmup 1
# (b)
cp big.wad copied.wad
measure b.json copied.wad --warmup 1
rm copied.wad
# (c), and how much of the file the cache holds in large pages after a cold
# listing (the last run of the measurement).
measure c.json big.wad --prepare "/usr/bin/python3 $here/evict.py big.wad"
evict big.wad
"${bin[@]}" big.wad >/dev/null
large_after_cold=$(/usr/bin/python3 "$here/large_pages.py" big.wad)
# (d)
cp big.wad prefetched.wad
evict prefetched.wad
/usr/bin/python3 "$here/prefetch.py" prefetched.wad
measure d.json prefetched.wad --warmup 1
rm prefetched.wad

hyperfine -N --style none --export-json small.json --runs "$runs" --warmup 2 \
  -n cat "cat freedoom2.wad" -n listing "${bin[*]} freedoom2.wad" \
  -n "rename, large" "${bin[*]} big.wad map32 map32" -n "rename, small" "${bin[*]} freedoom2.wad map32 map32" \
  >/dev/null 2>&1

# A rename against a listing, warm: each command renames MAP32 onto MAP31,
# which another level holds, and back (the second rename takes the marker
# nearest the end, the first one's), so that it leaves the file as it found
# it, and is timed against two listings. In big.wad the directory is sound
# and tells; in damaged.wad its header counts one entry too many and its
# MAP31 entry is named MAQ31, so that the rename seeks the free slot in the
# bytes, past the marker found down to the file's start: the worst case.
/usr/bin/python3 - <<'PY'
import struct
# Written afresh, not copied, so that the cache holds it as it holds big.wad.
with open("big.wad", "rb") as source, open("damaged.wad", "wb") as copy:
    while block := source.read(8 << 20):
        copy.write(block)
with open("damaged.wad", "r+b") as f:
    count, offset = struct.unpack("<ii", f.read(12)[4:])
    f.seek(offset)
    at = offset + f.read().index(b"MAP31\0")
    f.seek(4)
    f.write(struct.pack("<i", count + 1))
    f.seek(at)
    f.write(b"MAQ31")
PY
two() { echo "sh -c '${bin[*]} $1 $2 2>/dev/null; ${bin[*]} $1 $3 2>/dev/null'"; }
hyperfine -N --style none --export-json rename.json --runs "$runs" --warmup 1 \
  -n "two listings" "$(two big.wad "" "")" -n "two renames" "$(two big.wad "map32 map31" "map31 map32")" \
  -n "two listings, damaged" "$(two damaged.wad "" "")" \
  -n "two renames, damaged" "$(two damaged.wad "map32 map31" "map31 map32")" >/dev/null 2>&1
rm damaged.wad

# Peak RSS: a file without markers, then one packed with them.
/usr/bin/python3 - "$mib" <<'PY'
import sys
mib = int(sys.argv[1])
with open("plain.wad", "wb") as out:
    out.write(b"PWAD")
    out.truncate(4 * mib << 20)
with open("packed.wad", "wb") as out:
    out.write(b"PWAD" + b"\0MAP01" * (mib * 100_000_000 // 1024 // 6))
PY
rss() { /usr/bin/time -f %M "${bin[@]}" "$@" 2>&1 >/dev/null | tail -n 1; }
rss_plain=$(rss plain.wad)
rss_packed=$(rss packed.wad)
rss_floor=$(rss freedoom2.wad)
rss_listed=$(rss --list packed.wad)

/usr/bin/python3 - "$rss_plain" "$rss_packed" "$rss_floor" "$large_after_cold" "$mib" "$rss_listed" <<'PY'
import glob, json, statistics, sys
mib = int(sys.argv[5])
def size(m):
    return f"{m // 1024} GiB" if m % 1024 == 0 else f"{m} MiB"
def medians(name):  # over every round's file of the measurement
    times = {}
    for round_file in sorted(glob.glob(name + ".*")) or [name]:
        for r in json.load(open(round_file))["results"]:
            times.setdefault(r["command"], []).extend(r["times"])
    return {command: statistics.median(t) for command, t in times.items()}
print(f"{size(mib)} PWAD, medians; the floor reads every byte once and does nothing else:")
print("| page cache state | listing | cat | floor | listing / floor | listing / cat | listing / cheaper |")
print("|---|---|---|---|---|---|---|")
states = [("a", "(a) warm, large pages"), ("b", "(b) warm just after cp"),
          ("c", "(c) cold"), ("d", "(d) warm, 4 KiB pages (WILLNEED)")]
for key, label in states:
    m = medians(key + ".json")
    listing, cat, floor = m["listing"], m["cat"], m["floor"]
    print(f"| {label} | {listing * 1000:.0f} ms | {cat * 1000:.0f} ms | {floor * 1000:.0f} ms "
          f"| {listing / floor:.2f} | {listing / cat:.2f} | {listing / min(cat, floor):.2f} |")
m = medians("small.json")
print(f"freedoom2.wad warm: listing / cat {m['listing'] / m['cat']:.2f} "
      f"({m['listing'] * 1000:.1f} ms, cat {m['cat'] * 1000:.1f} ms)")
print(f"rename in the directory at the end: {size(mib)} {m['rename, large'] * 1000:.1f} ms, "
      f"freedoom2.wad {m['rename, small'] * 1000:.1f} ms")
m = medians("rename.json")
for suffix, what in (("", "directory sound"), (", damaged", "directory damaged, the slot sought in the bytes")):
    listings, renames = m["two listings" + suffix], m["two renames" + suffix]
    print(f"{size(mib)}, {what}: two renames through a taken slot {renames * 1000:.1f} ms, "
          f"two listings {listings * 1000:.1f} ms, renames / listings {renames / listings:.2f}")
plain, packed, floor = (int(k) / 1024 for k in sys.argv[1:4])
names = mib * 100_000_000 // 1024 // 6
print(f"after a cold listing, the cache holds {float(sys.argv[4]):.0%} of the file in large pages")
print(f"peak RSS: {size(4 * mib)} without markers {plain:.1f} MiB; freedoom2.wad {floor:.1f} MiB; "
      f"{names * 6 / 1e6:.0f} MB packed with {names} markers {packed:.1f} MiB, "
      f"{(packed - floor) * 2**20 / names:.1f} bytes per marker; --list of the packed file "
      f"{int(sys.argv[6]) / 1024:.1f} MiB")
PY
