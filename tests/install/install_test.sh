#!/bin/sh
# Usage: install_test.sh BUILD_DIR WITH_DESKTOP(ON|OFF) VERSION LICENSE
#
# Installs the build into a temporary prefix and checks the result as a user
# would meet it: the programs run from there, only the expected files are
# installed (nothing of the tests or benchmarks), every program has a manual
# page that man renders without warnings, with the sections a user looks for,
# the command-line programs have bash completions where bash-completion
# looks for them, Terravox's desktop entry is valid
# and finds its icon, the README's links work where it is installed, and the
# copyright file and changelog say what LICENSE and the version say.
set -eu
build=$1
desktop=$2
expected_version=$3
license=$4

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null

# Everything installed must be one of these; anything else (a test program,
# a GoogleTest or benchmark file) is a fault.
unexpected=$(cd "$prefix" && find . -type f | sed 's|^\./||' | grep -v -x -E \
  'bin/(GeoweaveTest|Terravox|geoweave)|share/man/man1/(GeoweaveTest|Terravox|geoweave)\.1\.gz|share/bash-completion/completions/(GeoweaveTest|geoweave)|share/applications/terravox\.desktop|share/icons/hicolor/(16x16|32x32|48x48|256x256)/apps/terravox\.png|share/doc/geoweave/(README\.md|copyright|changelog\.gz|docs/[a-z-]+\.png)|share/doc/(libgeoweave[0-9]+|geoweave-dev|python3-geoweave)/(copyright|changelog\.gz)|lib/python3/dist-packages/geoweave/(__init__\.pyi?|py\.typed|_core\.[a-z0-9_-]+\.so)|include/geoweave/geoweave\.h|lib(/[a-z0-9_-]+)?/(libgeoweave\.so\.[0-9.]+|pkgconfig/geoweave\.pc|cmake/Geoweave/Geoweave[A-Za-z-]*\.cmake)' \
  || true)
[ -z "$unexpected" ] || fail "unexpected files installed: $unexpected"

# The README's relative links (its pictures) lead to installed files.
doc=$prefix/share/doc/geoweave
[ -f "$doc/README.md" ] || fail "README not installed"
for target in $(grep -o '](\([^)]*\))' "$doc/README.md" | sed 's/^](\(.*\))$/\1/' | grep -v '^[a-z]*:'); do
  [ -f "$doc/$target" ] || fail "the installed README links to $target, which is not installed"
done

# The copyright file is in Debian's machine-readable format, and its licence
# paragraph, unfolded, is LICENSE's text after the copyright line.
[ "$(head -n 1 "$doc/copyright")" = "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ] ||
  fail "copyright does not start with the machine-readable format's line"
sed -n '/^License: Expat$/,$p' "$doc/copyright" | sed -n '/^ /p' | sed -e 's/^ //' -e 's/^\.$//' >"$work/copyright-licence"
sed '1,/^Copyright (c)/d' "$license" | sed '/./,$!d' >"$work/license-text"
cmp -s "$work/copyright-licence" "$work/license-text" ||
  fail "the copyright file's licence text differs from LICENSE: $(diff "$work/license-text" "$work/copyright-licence")"
# The changelog parses as a Debian changelog of this version.
changelog_version=$(zcat "$doc/changelog.gz" | dpkg-parsechangelog -l - -S Version) || fail "changelog.gz does not parse"
[ "$changelog_version" = "$expected_version" ] || fail "changelog.gz is of version $changelog_version"

# The console program runs from the prefix and writes the finished maps.
mkdir "$work/run"
(cd "$work/run" && "$prefix/bin/GeoweaveTest" -w64 -o >/dev/null) || fail "GeoweaveTest -w64 -o failed"
for map in grnd.bmp all.bmp; do
  [ -s "$work/run/$map" ] || fail "GeoweaveTest -w64 -o wrote no $map"
done

# geoweave answers from the prefix too.
"$prefix/bin/geoweave" --version >/dev/null || fail "geoweave --version failed"

# Every installed program has its manual page, and every page renders cleanly.
for program in "$prefix"/bin/*; do
  name=$(basename "$program")
  [ -f "$prefix/share/man/man1/$name.1.gz" ] || fail "no manual page for $name"
done
for page in "$prefix"/share/man/man1/*; do
  warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "man -l $(basename "$page"): $warnings"
  for section in OPTIONS 'EXIT STATUS' FILES EXAMPLES; do
    MANWIDTH=80 man -l "$page" 2>/dev/null | grep -q "^$section\$" || fail "$(basename "$page") has no $section section"
  done
done

# bash-completion loads a command's completion from a file named after it:
# a plain data file, read by bash, not run.
for program in geoweave GeoweaveTest; do
  completion=$prefix/share/bash-completion/completions/$program
  [ -f "$completion" ] || fail "no bash completion for $program"
  [ ! -x "$completion" ] || fail "the bash completion of $program is executable"
  head -n 1 "$completion" | grep -q '^#!' && fail "the bash completion of $program starts with #!"
  bash -c ". '$completion' && complete -p $program" >/dev/null || fail "the bash completion of $program does not load"
done

if [ "$desktop" = ON ]; then
  [ -x "$prefix/bin/Terravox" ] || fail "Terravox not installed"
  entry=$prefix/share/applications/terravox.desktop
  report=$(desktop-file-validate "$entry" 2>&1) || fail "desktop-file-validate: $report"
  [ -z "$report" ] || fail "desktop-file-validate: $report"
  # The entry starts the installed program and names the installed icon.
  exec_name=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$entry")
  [ -x "$prefix/bin/$exec_name" ] || fail "Exec= names $exec_name, which is not installed"
  icon=$(sed -n 's/^Icon=//p' "$entry")
  for size in 48x48 256x256; do
    file "$prefix/share/icons/hicolor/$size/apps/$icon.png" | grep -q "PNG image data, ${size%x*} x ${size#*x}" ||
      fail "no $size PNG icon named $icon"
  done
  # --version answers without any display, as help2man needs it to.
  version=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$prefix/bin/Terravox" --version) ||
    fail "Terravox --version failed without a display"
  [ "$version" = "Terravox $expected_version" ] || fail "Terravox --version printed '$version'"
fi
echo "install test passed"
