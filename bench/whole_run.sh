#!/usr/bin/env bash
# Whole-run timings of GeoweaveTest: the time of every stage and the peak
# memory, for -w1024 and -w4096 (and -w8192 with WHOLE_RUN_LARGE=1; it needs
# about 9 GB and minutes).
#
# The stages are timed from outside: every line the program prints is
# stamped as it arrives, and a stage lasts from its heading to the next one.
# "before the first stage" runs from the start to the first heading (memory
# check, configure, allocation); the time after "Done generating planet" is
# the rendering and writing of the maps. Peak memory is the "Maximum resident
# set size" of /usr/bin/time -v (Debian package `time`).
#
# Usage: bench/whole_run.sh [GeoweaveTest] [extra options...]
#   default program: build/console/GeoweaveTest; maps go to a temporary folder.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
program=${1:-$here/build/console/GeoweaveTest}
shift $(($# > 0 ? 1 : 0))
program=$(cd "$(dirname "$program")" && pwd)/$(basename "$program")
[ -x "$program" ] || { echo "no program at $program" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "needs /usr/bin/time (apt-get install time)" >&2; exit 1; }

widths=(1024 4096)
[ "${WHOLE_RUN_LARGE:-0}" = 1 ] && widths+=(8192)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

run() {
    local width=$1
    shift
    echo "== GeoweaveTest -w$width -o $*"
    (cd "$work" && /usr/bin/time -v -o "$work/time.txt" "$program" -w"$width" -o "$@") | {
        local start=$EPOCHREALTIME last=$EPOCHREALTIME heading="before the first stage" line
        while IFS= read -r line; do
            local now=$EPOCHREALTIME
            # Headings are the lines that are neither empty, dots, nor the closing statistics.
            case "$line" in
            "" | .* | Elev\(* | temp\(* | Generation\ took*) continue ;;
            esac
            printf '  %-42s %8.2f s\n' "$heading" "$(awk -v a="$last" -v b="$now" 'BEGIN { print b - a }')"
            heading=$line
            last=$now
        done
        local now=$EPOCHREALTIME
        printf '  %-42s %8.2f s\n' "$heading (and maps)" "$(awk -v a="$last" -v b="$now" 'BEGIN { print b - a }')"
        printf '  %-42s %8.2f s\n' "whole run" "$(awk -v a="$start" -v b="$now" 'BEGIN { print b - a }')"
    }
    # Under load the wall times stretch; the processor time shows the work itself.
    awk '/User time|System time/ { cpu += $NF } END { printf "  %-42s %8.2f s\n", "processor time (user + system)", cpu }' "$work/time.txt"
    local kib
    kib=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/time.txt")
    # The grid of a w-pixel map at zoom 1 has N - 1 = w / 4.
    local points=$((10 * (width / 4) * (width / 4) + 2))
    awk -v kib="$kib" -v points="$points" \
        'BEGIN { printf "  %-42s %8.0f MB, %.0f bytes per distinct point\n", "peak memory", kib * 1024 / 1e6, kib * 1024 / points }'
    rm -f "$work"/*.bmp
}

for w in "${widths[@]}"; do
    run "$w" "$@"
done
