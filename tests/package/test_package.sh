#!/usr/bin/env bash
# Checks what orvant installs and the Debian package made from it:
#   the install target puts exactly the binary, the manual page and the bash,
#   zsh and fish completions in place;
#   the manual page renders without warnings, at 80 columns too, where no
#   line runs past the edge, and its FILES section names
#   each completion file where the install put it (the page is written at
#   install time, for the prefix given to `cmake --install --prefix`, not
#   the one the build was configured with);
#   the .deb has the right control fields, lints without errors or warnings, and its
#   unpacked binary lists the sample PWAD;
#   in CI, as root, it installs and removes cleanly.
# Usage: test_package.sh BUILD_DIR SOURCE_DIR
# A build for another processor (arm64 on x86-64) is packaged for that one,
# and its binaries run under the emulator that ORVANT_EMULATOR names.
set -euo pipefail
build=$(cd "$1" && pwd)
source=$(cd "$2" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
# The files that the FILES section of the manual page $1 lists (each the tag
# of a .TP or .TQ paragraph), one a line, the page's \- read as -.
files_named() {
  awk '/^\.SH /{files = ($2 == "FILES")} files && tag && /^\.I \//{print $2} {tag = files && /^\.T[PQ]/}' "$1" \
    | sed 's/\\-/-/g'
}
# The page $1 names every completion file of the tree $2, where the tree is
# seen as if unpacked at the root $3 (empty for an install in place), and
# nothing else.
check_files_named() {
  local page=$1 tree=$2 root=$3 path named=0 installed
  while read -r path; do
    [ -f "$root$path" ] || fail "the manual page names $path, which the install did not put there"
    named=$((named + 1))
  done < <(files_named "$page")
  installed=$(find "$tree" -type f -path '*completion*' | wc -l)
  [ "$named" -eq "$installed" ] && [ "$named" -gt 0 ] \
    || fail "the manual page names $named files, the install put $installed completion files: $(files_named "$page")"
}

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
read -ra emulator <<<"${ORVANT_EMULATOR:-}"
# The package's architecture is the binary's, whatever this machine's is.
case "$(readelf -h "$build/orvant" | sed -n 's/^ *Machine: *//p')" in
  AArch64) architecture=arm64 ;;
  "Advanced Micro Devices X86-64") architecture=amd64 ;;
  *) architecture=$(dpkg --print-architecture) ;;
esac
expected_listing=$(printf '%s\r\n' "E1M3" "E1M1" "E1M2")

# The install target.
cmake --install "$build" --prefix "$scratch/prefix" >/dev/null
installed=$(cd "$scratch/prefix" && find . -type f | sort | tr '\n' ' ')
[ "$installed" = "./bin/orvant ./share/bash-completion/completions/orvant ./share/fish/vendor_completions.d/orvant.fish ./share/man/man1/orvant.1 ./share/zsh/vendor-completions/_orvant " ] || fail "installed: $installed"
[ "$(head -n 1 "$scratch/prefix/share/zsh/vendor-completions/_orvant")" = "#compdef orvant" ] || fail "the zsh completion does not begin with #compdef orvant"

# The manual page.
page="$scratch/prefix/share/man/man1/orvant.1"
warnings=$(groff -man -ww -z "$page" 2>&1) || fail "groff: $warnings"
[ -z "$warnings" ] || fail "groff warns: $warnings"
warnings=$(man --warnings -l "$page" 2>&1 >/dev/null) || fail "man: $warnings"
[ -z "$warnings" ] || fail "man warns: $warnings"
# On a terminal of 80 columns: no warning of any kind, and no line past the
# right edge (groff 1.23 warns "cannot adjust line" for the lines of an
# example too long for it, where this one may say nothing).
warnings=$(LC_ALL=C MANWIDTH=80 man --warnings=w -l "$page" 2>&1 >/dev/null) || fail "man at 80 columns: $warnings"
[ -z "$warnings" ] || fail "man warns at 80 columns: $warnings"
wide=$(LC_ALL=C MANWIDTH=80 man -l "$page" 2>/dev/null | LC_ALL=C awk 'length($0) > 80')
[ -z "$wide" ] || fail "the manual page runs past 80 columns: $wide"
grep -q "orvant $version" "$page" || fail "the manual page does not carry version $version"
check_files_named "$page" "$scratch/prefix" ""

# The package.
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/pkg" >/dev/null
deb=$(ls "$scratch"/pkg/orvant_*.deb)
[ "$(basename "$deb")" = "orvant_${version}_${architecture}.deb" ] || fail "package file $deb"
[ "$(dpkg-deb -f "$deb" Architecture)" = "$architecture" ] || fail "package architecture"
for field in Package Version Architecture Maintainer Description Depends; do
  [ -n "$(dpkg-deb -f "$deb" "$field")" ] || fail "no $field field"
done
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "package version"
depends=$(dpkg-deb -f "$deb" Depends)
for library in libc6 libstdc++6; do
  [[ ", $depends" == *", $library (>= "[0-9]* ]] || fail "Depends lacks a version of $library: $depends"
done
contents=$(dpkg-deb -c "$deb" | awk '{print $6}' | grep -v '/$' | sort | tr '\n' ' ')
[ "$contents" = "./usr/bin/orvant ./usr/share/bash-completion/completions/orvant ./usr/share/doc/orvant/changelog.gz ./usr/share/doc/orvant/copyright ./usr/share/fish/vendor_completions.d/orvant.fish ./usr/share/man/man1/orvant.1.gz ./usr/share/zsh/vendor-completions/_orvant " ] \
  || fail "package contents: $contents"
if command -v lintian >/dev/null; then
  lintian --fail-on error,warning "$deb" 2>/dev/null || fail "lintian found errors or warnings"
fi

dpkg-deb -x "$deb" "$scratch/unpacked"
gzip -dc "$scratch/unpacked/usr/share/man/man1/orvant.1.gz" >"$scratch/packaged.1"
check_files_named "$scratch/packaged.1" "$scratch/unpacked" "$scratch/unpacked"
listing=$("${emulator[@]}" "$scratch/unpacked/usr/bin/orvant" "$source/samples/sample.wad" </dev/null | tail -n 3)
[ "$listing" = "$expected_listing" ] || fail "unpacked binary listed: $listing"

# Installing and removing changes the machine, so only in CI.
if [ "${CI:-}" = "true" ] && [ "$(id -u)" -eq 0 ] && ! dpkg -s orvant >/dev/null 2>&1; then
  dpkg -i "$deb" >/dev/null
  listing=$("${emulator[@]}" /usr/bin/orvant "$source/samples/sample.wad" </dev/null | tail -n 3)
  dpkg -r orvant >/dev/null
  [ "$listing" = "$expected_listing" ] || fail "installed binary listed: $listing"
  [ ! -e /usr/bin/orvant ] && [ ! -e /usr/share/man/man1/orvant.1.gz ] \
    && [ ! -e /usr/share/bash-completion/completions/orvant ] && [ ! -e /usr/share/zsh/vendor-completions/_orvant ] \
    && [ ! -e /usr/share/fish/vendor_completions.d/orvant.fish ] || fail "files left after removal"
fi
echo "package: all checks passed"
