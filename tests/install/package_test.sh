#!/bin/sh
# Usage: package_test.sh BUILD_DIR SOURCE_DIR VERSION [FLAGS]
#
# FLAGS are added to the programs' compile and link lines (a sanitizer
# build's library needs its sanitizers in the programs too).
# Installs the build into a temporary prefix and builds programs against the
# installed library as a user would, never against the build tree: the
# example in examples/ through find_package(Geoweave), and a small program
# through pkg-config. Both must run and give a planet; the library must
# carry its SONAME and export nothing of the internals.
set -eu
build=$1
source=$2
version=$3
flags=${4:-}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null
library=$(find "$prefix" -name "libgeoweave.so.$version" -type f)
[ -n "$library" ] || fail "libgeoweave.so.$version is not installed"
libdir=$(dirname "$library")
major=${version%%.*}
soname=$(objdump -p "$library" | sed -n 's/^ *SONAME *//p')
[ "$soname" = "libgeoweave.so.$major" ] || fail "SONAME is '$soname', not libgeoweave.so.$major"
[ -L "$libdir/libgeoweave.so" ] || fail "no link name libgeoweave.so for the linker"
[ -f "$prefix/include/geoweave/geoweave.h" ] || fail "the header is not installed"
# The engine's own classes stay inside the library.
internals=$(nm -DC --defined-only "$library" | grep -E ' (Planet|PlanetRun|MapRenderer|DataLayers)::' || true)
[ -z "$internals" ] || fail "the library exports internals: $internals"

# The example, configured from the installed CMake package only. The build
# tree's own package registry is kept out of the search.
cmake -S "$source/examples" -B "$work/example" -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" >"$work/configure.log" 2>&1 ||
  { cat "$work/configure.log" >&2; fail "the example does not configure against the installed package"; }
grep -q "Geoweave_DIR:PATH=$prefix/" "$work/example/CMakeCache.txt" ||
  fail "the example found a Geoweave package outside the prefix: $(grep Geoweave_DIR "$work/example/CMakeCache.txt")"
cmake --build "$work/example" >"$work/build.log" 2>&1 ||
  { cat "$work/build.log" >&2; fail "the example does not build against the installed package"; }
"$work/example/planet_summary" "$work/out" 5 >"$work/example.txt" ||
  { cat "$work/example.txt" >&2; fail "the example failed"; }
grep -q "^geoweave $version, seed 5:" "$work/example.txt" || fail "the example printed: $(cat "$work/example.txt")"
for file in ground.png composite.png planet.json mollweide.ppm; do
  [ -s "$work/out/$file" ] || fail "the example wrote no $file"
done

# Bad seeds, folders and files are refused in one line with a status, never
# by an abort: SEED OUTPUT-FOLDER STATUS WORDS.
mkdir -p "$work/taken/mollweide.ppm"
while read -r seed folder expected words; do
  status=0
  "$work/example/planet_summary" "$work/$folder" "$seed" >/dev/null 2>"$work/refused.txt" || status=$?
  if [ "$status" != "$expected" ] || [ "$(wc -l <"$work/refused.txt")" -ne 1 ] ||
    ! grep -q "$words" "$work/refused.txt"; then
    fail "the example with seed $seed into $folder: status $status, $(cat "$work/refused.txt")"
  fi
done <<'CASES'
abc out 2 the seed is a whole number
99999999999 out 2 the seed is a whole number
-5 out 2 the seed is a whole number
5 out/ground.png/x 1 Not a directory
5 taken 1 Is a directory
CASES

# pkg-config: the flags alone build and link a program.
export PKG_CONFIG_PATH="$libdir/pkgconfig"
[ "$(pkg-config --modversion geoweave)" = "$version" ] || fail "pkg-config gives version $(pkg-config --modversion geoweave)"
cat >"$work/tiny.cpp" <<'PROGRAM'
#include <cstdio>
#include <geoweave/geoweave.h>
int main()
{
    geoweave::Settings settings;
    settings.width = 64;
    try {
        geoweave::Settings bad = settings;
        bad.land = 101;
        geoweave::generate(bad);
        return 1;
    } catch (const geoweave::SettingError& error) {
        std::printf("refused %s\n", error.setting().c_str());
    }
    std::printf("%d\n", geoweave::generate(settings).statistics().gridSize);
    return 0;
}
PROGRAM
# shellcheck disable=SC2046,SC2086
c++ $flags -o "$work/tiny" "$work/tiny.cpp" $(pkg-config --cflags --libs geoweave) || fail "pkg-config's flags do not build a program"
[ "$(LD_LIBRARY_PATH=$libdir "$work/tiny")" = "refused land
17" ] || fail "the pkg-config program printed: $(LD_LIBRARY_PATH=$libdir "$work/tiny")"
echo "package test passed"
