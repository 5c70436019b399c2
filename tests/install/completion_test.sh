#!/usr/bin/env bash
# Usage: completion_test.sh GEOWEAVE GEOWEAVETEST COMPLETION_DIR
#
# Runs the bash completions the way bash does (COMP_WORDS, COMP_CWORD, then
# the function) and checks what they offer against the programs themselves:
# the options their help lists, and projection and format names the program
# takes, so that the completions cannot fall behind the options.
geoweave=$1
geoweavetest=$2
completions=$3

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# shellcheck source=/dev/null
source "$completions/geoweave" || fail "the geoweave completion does not load"
# shellcheck source=/dev/null
source "$completions/GeoweaveTest" || fail "the GeoweaveTest completion does not load"
complete -p geoweave >/dev/null 2>&1 || fail "no completion registered for geoweave"
complete -p GeoweaveTest >/dev/null 2>&1 || fail "no completion registered for GeoweaveTest"

# offers FUNCTION WORD...: what FUNCTION offers for the last WORD, sorted, on one line.
offers() {
  local function=$1
  shift
  COMP_WORDS=("$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  "$function"
  printf '%s\n' "${COMPREPLY[@]}" | sed '/^$/d' | sort | tr '\n' ' ' | sed 's/ $//'
}

expect() {
  local what=$1 got=$2 wanted=$3
  [ "$got" = "$wanted" ] || fail "$what: offered '$got', expected '$wanted'"
}

# Every option of the help, and only those.
help_options=$("$geoweave" --help | sed -n 's/^  \(-h,\)\{0,1\}\(--[a-z-]*\).*/\2/p' | sort | tr '\n' ' ' | sed 's/ $//')
[ -n "$help_options" ] || fail "geoweave --help lists no options"
expect "geoweave --" "$(offers _geoweave geoweave --)" "$help_options"
expect "geoweave (nothing typed)" "$(offers _geoweave geoweave '')" "$help_options"
expect "geoweave --wi" "$(offers _geoweave geoweave --wi)" "--width"
expect "geoweave --variant" "$(offers _geoweave geoweave --variant '')" "console desktop world"
expect "geoweave --variant=d" "$(offers _geoweave geoweave --variant = d)" "desktop"
expect "geoweave --projection mo" "$(offers _geoweave geoweave --projection mo)" "mollweide"
expect "geoweave --formats png,he" "$(offers _geoweave geoweave --formats png,he)" "png,heightmap"
expect "geoweave --width" "$(offers _geoweave geoweave --width '')" ""

# The output folder: folders only.
mkdir -p "$work/place/sub"
touch "$work/place/file"
expect "geoweave --out" "$(cd "$work/place" && offers _geoweave geoweave --out '')" "sub"
expect "geoweave --out=" "$(cd "$work/place" && offers _geoweave geoweave --out =)" "sub"

# Every projection and format offered is one geoweave takes.
for projection in $(offers _geoweave geoweave --projection ''); do
  "$geoweave" --width 16 --turns 1 --formats json --quiet --out "$work/run" --projection "$projection" ||
    fail "the completion offers projection $projection, which geoweave refuses"
done
formats=$(offers _geoweave geoweave --formats '')
[ "$(echo "$formats" | wc -w)" -ge 7 ] || fail "the completion offers only the formats '$formats'"
for format in $formats; do
  "$geoweave" --width 16 --turns 1 --formats "$format" --quiet --out "$work/run" ||
    fail "the completion offers format $format, which geoweave refuses"
done

# GeoweaveTest: the options of its help.
console_options=$("$geoweavetest" -h | sed -n 's/^\(-[a-z]\).*/\1/p' | sort | tr '\n' ' ' | sed 's/ $//')
[ -n "$console_options" ] || fail "GeoweaveTest -h lists no options"
expect "GeoweaveTest -" "$(offers _GeoweaveTest GeoweaveTest -)" "$console_options"
expect "GeoweaveTest -w512" "$(offers _GeoweaveTest GeoweaveTest -w512)" ""

[ "$failures" -eq 0 ] || exit 1
echo "completion test passed"
