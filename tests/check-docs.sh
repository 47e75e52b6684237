#!/usr/bin/env bash
# Runs the commands that the README, doc/DEVELOPING.md and bench/README.md
# show, as a newcomer types them: in a copy of the tracked files (what a
# fresh clone holds: no build folder, no cache), the scripts also from
# another folder. Each command of their sh blocks must be one this script
# runs, a line of the test command's own scripts (which CI runs as they
# are), or one of the few that need Windows; any other command shown fails
# the check, so that the documents cannot show a command CI never ran. The
# README's example of a listing and a rename, and the commands of its table,
# are run too.
# Commands that change the machine (apt-get, dpkg, installing the package)
# run only in CI as root, as the package test installs its package; the
# install into /usr/local is made under a scratch DESTDIR.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
documents=(README.md doc/DEVELOPING.md bench/README.md)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "check-docs: $*"; exit 1; }
in_ci() { [ "${CI:-}" = "true" ] && [ "$(id -u)" -eq 0 ]; }

# The copy: the tracked files as they stand.
clone=$scratch/orvant
mkdir "$clone"
git ls-files -z | tar --null -T - -cf - | tar -xf - -C "$clone"

# The commands of the documents' sh blocks, one a line.
shown=$scratch/shown
for document in "${documents[@]}"; do
  awk '/^ *```/{block = !block && $0 ~ /```sh$/; next} block{sub(/^ +/, ""); print}' "$document"
done | sort -u >"$shown"

# A line of the scripts the test command runs, as they stand there (their
# output sent elsewhere aside).
ci_lines=$scratch/ci-lines
sed -E 's/^ +//; s/ *>\/dev\/null$//' tests/run-all.sh .ci/run | sort -u >"$ci_lines"

# Runs one shown command in the copy, quietly; on failure, says which, with
# what it printed.
step() {
  local command=$1
  shift
  if ! (cd "$clone" && "$@") </dev/null >"$scratch/step.log" 2>&1; then
    tail -n 30 "$scratch/step.log"
    fail "the command shown failed: $command"
  fi
}
# A command that changes the machine: as shown in CI (sudo left out for
# root, who needs none), else only named.
on_machine() {
  if in_ci; then
    # As CI runs it: root, no sudo, and no one at the keyboard to say yes.
    local command=${1//sudo /}
    command=${command//apt-get install /apt-get install -y }
    step "$1" env DEBIAN_FRONTEND=noninteractive bash -c "$command"
  else
    echo "check-docs: not run outside CI (it changes the machine): $1"
  fi
}

ran=()
run_shown() {  # the command as shown, then how it is run
  local command=$1
  shift
  grep -qxF -- "$command" "$shown" || fail "the documents no longer show: $command"
  "$@"
  ran+=("$command")
}
readme_build='cmake -S . -B build -DCMAKE_BUILD_TYPE=Release && cmake --build build -j'
deb=orvant_$(sed -n 's/^project(orvant VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)_amd64.deb

# The README's first build makes the tool alone.
start=$(date +%s)
run_shown "$readme_build" step "$readme_build" bash -c "$readme_build"
echo "check-docs: the README's first build took $(($(date +%s) - start)) s"
[ ! -e "$clone/build/tests" ] || fail "the README's first build made the tests"
run_shown "./build/orvant samples/sample.wad" step "the listing" bash -c \
  '[ "$(./build/orvant samples/sample.wad | tail -n 3 | tr -d "\r" | tr "\n" " ")" = "E1M3 E1M1 E1M2 " ]'
run_shown "sudo apt-get install build-essential cmake" on_machine "sudo apt-get install build-essential cmake"

# The package, made and (in CI) installed as shown, then removed.
package="cd build && cpack -G DEB && sudo apt install ./$deb"
made_only() { step "$package" bash -c "cd build && cpack -G DEB && test -f ./$deb"; }
installed() {
  in_ci && ! dpkg -s orvant >/dev/null 2>&1 || { made_only; return; }
  local command=${package//sudo /}
  step "$package" env DEBIAN_FRONTEND=noninteractive bash -c "${command//apt install /apt install -y }"
  step "$package" bash -c '[ "$(orvant samples/sample.wad </dev/null | tail -n 1 | tr -d "\r")" = E1M2 ]'
  dpkg -r orvant >/dev/null
}
run_shown "$package" installed

# The install into /usr/local, under a scratch DESTDIR, and the completion it
# puts there, loaded by hand and (where the package is installed) by
# bash-completion from the folders it searches.
destdir=$scratch/root
run_shown "sudo cmake --install build" step "sudo cmake --install build" env DESTDIR="$destdir" cmake --install build
completion=/usr/local/share/bash-completion/completions/orvant
[ -f "$destdir$completion" ] || fail "the install put no completion at $completion"
run_shown "source $completion" step "source $completion" bash --norc --noprofile -c \
  "source $destdir$completion && complete -p orvant"
run_shown "sudo apt-get install bash-completion" on_machine "sudo apt-get install bash-completion"
if [ -f /usr/share/bash-completion/bash_completion ]; then
  step "bash-completion's loading" env XDG_DATA_DIRS="$destdir/usr/local/share:/usr/share" bash --norc --noprofile -c \
    '. /usr/share/bash-completion/bash_completion && __load_completion orvant && complete -p orvant'
fi
# zsh's and fish's, from the folders the README adds for them (fish completes
# only a command it finds).
zsh_folder=/usr/local/share/zsh/vendor-completions
fish_folder=/usr/local/share/fish/vendor_completions.d
run_shown "fpath+=($zsh_folder)" step "fpath+=($zsh_folder)" zsh -f -c \
  "fpath+=($destdir$zsh_folder); autoload -Uz compinit && compinit -u -D && [[ \${_comps[orvant]} == _orvant ]]"
run_shown "set -a fish_complete_path $fish_folder" step "set -a fish_complete_path $fish_folder" \
  env PATH="$clone/build:$PATH" fish --no-config -c "set -a fish_complete_path $destdir$fish_folder; complete -C 'orvant --' | string match -q -- '--swap*'"

# The test command, as CI calls it.
grep -qxF "bash tests/run-all.sh" .ci/run || fail ".ci/run does not call the test command"
run_shown "bash tests/run-all.sh" true

# A build of a ZIP as shown: its packages, its configuring with the
# toolchain file, its build, its ZIP, whose name ends -SUFFIX.zip.
zip_build() {
  local packages=$1 folder=$2 toolchain=$3 suffix=$4 command
  run_shown "$packages" on_machine "$packages"
  for command in \
      "cmake -S . -B $folder -DCMAKE_TOOLCHAIN_FILE=cmake/$toolchain -DCMAKE_BUILD_TYPE=Release" \
      "cmake --build $folder -j" "cd $folder && cpack -G ZIP"; do
    run_shown "$command" step "$command" bash -c "$command"
  done
  ls "$clone/$folder"/orvant-*-"$suffix".zip >/dev/null || fail "$folder made no ZIP"
}

# The Windows cross-build and its ZIP.
zip_build "sudo apt-get install cmake make g++-mingw-w64-x86-64-posix mingw-w64-tools groff-base" \
  build-windows mingw-w64-x86_64.cmake win64
# MSYS2's commands need Windows.
for command in "pacman -S --needed mingw-w64-x86_64-gcc mingw-w64-x86_64-cmake mingw-w64-x86_64-ninja groff" \
    "cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release" "cmake --build build" "cd build && cpack -G ZIP"; do
  run_shown "$command" true
done

# The arm64 cross-build, its run under the emulator and its package.
run_shown "sudo apt-get install g++-aarch64-linux-gnu qemu-user" \
  on_machine "sudo apt-get install g++-aarch64-linux-gnu qemu-user"
for command in \
    "cmake -S . -B build-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake -DCMAKE_BUILD_TYPE=Release" \
    "cmake --build build-arm64 -j"; do
  run_shown "$command" step "$command" bash -c "$command"
done
emulated="qemu-aarch64 -L /usr/aarch64-linux-gnu -E LD_LIBRARY_PATH=/usr/aarch64-linux-gnu/lib build-arm64/orvant samples/sample.wad"
run_shown "$emulated" step "$emulated" bash -c "[ \"\$($emulated </dev/null | tail -n 1 | tr -d '\r')\" = E1M2 ]"
run_shown "sudo dpkg --add-architecture arm64 && sudo apt-get update" \
  on_machine "sudo dpkg --add-architecture arm64 && sudo apt-get update"
run_shown "sudo apt-get install dpkg-dev libc6:arm64 libstdc++6:arm64" \
  on_machine "sudo apt-get install dpkg-dev libc6:arm64 libstdc++6:arm64"
run_shown "cd build-arm64 && cpack -G DEB" step "cd build-arm64 && cpack -G DEB" bash -c \
  "cd build-arm64 && cpack -G DEB && test -f ${deb/amd64/arm64}"

# The DOS build and its ZIP.
zip_build "sudo apt-get install --no-install-recommends cmake make g++ libc6-dev-i386 groff-base" \
  build-dos msdos-i386.cmake dos

# The benchmark, from another folder, on a small PWAD: only to show that it
# runs (its figures are taken on a quiet machine, not here).
bench() {
  if ! (cd / && ORVANT_BENCH_MIB=16 bash "$clone/bench/run.sh" 3) </dev/null >"$scratch/bench.log" 2>&1; then
    tail -n 30 "$scratch/bench.log"
    fail "bash bench/run.sh failed"
  fi
}
run_shown "bash bench/run.sh" bench

# Every command shown was run here, or is a line of the test command's scripts.
while read -r command; do
  printf '%s\n' "${ran[@]}" | grep -qxF -- "$command" && continue
  grep -qxF -- "$command" "$ci_lines" && continue
  fail "shown, but run by no check: $command"
done <"$shown"

# The README's example of a listing and a rename, on a PWAD of those levels:
# each shown output, blanks aside, is what the command prints (with the
# lines it leaves out, as the README says, around it).
example=$scratch/example
mkdir "$example"
/usr/bin/python3 -c 'import sys; sys.path.insert(0, sys.argv[1]); from wadgen import level_wad
open(sys.argv[2], "wb").write(level_wad([b"E1M1", b"E1M2"]))' "$root/tests" "$example/mylevels.wad"
words() { tr -d '\r' | tr -s ' \n' '  ' | sed 's/^ //; s/ $//'; }
awk '/^```console$/{block = 1; next} /^```/{block = 0} block' README.md | awk '
  /^\$ /{if (command != "") print command "\t" output; command = substr($0, 3); output = ""; next}
  {output = output " " $0}
  END{if (command != "") print command "\t" output}' >"$scratch/examples"
[ -s "$scratch/examples" ] || fail "the README shows no example"
while IFS=$'\t' read -r command output; do
  printed=$(cd "$example" && PATH="$clone/build:$PATH" bash -c "$command" </dev/null | words)
  [[ " $printed " == *" $(words <<<"$output") "* ]] || fail "the README's example \"$command\" prints: $printed"
done <"$scratch/examples"

# The commands of the README's table, in a folder of the PWADs they name.
table=$scratch/table
mkdir -p "$table/My Wads"
/usr/bin/python3 -c 'import sys; sys.path.insert(0, sys.argv[1]); from wadgen import level_wad
for path, levels in zip(sys.argv[2::2], sys.argv[3::2]):
    open(path, "wb").write(level_wad([level.encode() for level in levels.split(",")]))' "$root/tests" \
  "$table/mylevels.wad" E1M4 "$table/My Wads/x.wad" MAP05 "$table/x.wad" E1M1 "$table/mymaps.wad" MAP01,MAP02
sed -n 's/^| `\(\(orvant\|printf\) [^`]*\)` |.*/\1/p' README.md | sed 's/\\|/|/g' >"$scratch/table-commands"
[ -s "$scratch/table-commands" ] || fail "the README's table of commands shows none"
while read -r command; do
  (cd "$table" && PATH="$clone/build:$PATH" bash -c "$command" < <(printf y)) >"$scratch/step.log" 2>&1 \
    || { cat "$scratch/step.log"; fail "the README's command failed: $command"; }
done <"$scratch/table-commands"
echo "check-docs: $(wc -l <"$shown") commands shown, $(wc -l <"$scratch/table-commands") in the README's table, and its example"
