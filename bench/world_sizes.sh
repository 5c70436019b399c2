#!/usr/bin/env bash
# The world variant across map sizes: for each seed and width, a world run
# and a console run in turn (same width, same files), each timed with
# /usr/bin/time -v (wall seconds, peak resident memory), then the figures of
# bench/world_figures.py on the world planet, the 512 planet of the seed as
# the land/sea reference. Prints one JSON line per run.
#
# Usage: bench/world_sizes.sh [geoweave] 
#   WORLD_WIDTHS="512 1024 2048 4096 8192" WORLD_SEEDS="19800518 7 2027"
#   (defaults as shown); the planets go to a temporary folder.
# Needs Debian's time, python3-numpy and python3-gdal.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
program=${1:-$here/build/cli/geoweave}
widths=(${WORLD_WIDTHS:-512 1024 2048 4096 8192})
seeds=(${WORLD_SEEDS:-19800518 7 2027})
[ -x /usr/bin/time ] || { echo "needs /usr/bin/time (apt-get install time)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
formats=png,geotiff,geojson,json

timed() { # folder variant seed width -> "seconds kilobytes"
    local folder=$1 variant=$2 seed=$3 width=$4
    /usr/bin/time -f "%e %M" -o "$work/time.txt" "$program" --variant "$variant" --seed "$seed" --width "$width" \
        --formats "$formats" --out "$folder" --quiet > /dev/null
    cat "$work/time.txt"
}

for seed in "${seeds[@]}"; do
    for width in "${widths[@]}"; do
        read -r ws wk < <(timed "$work/world-$seed-$width" world "$seed" "$width")
        read -r cs ck < <(timed "$work/console-$seed-$width" console "$seed" "$width")
        rm -rf "$work/console-$seed-$width"
        reference=()
        [ "$width" != 512 ] && [ -d "$work/world-$seed-512" ] && reference=("$work/world-$seed-512")
        figures=$(/usr/bin/python3 "$here/bench/world_figures.py" "$work/world-$seed-$width" "${reference[@]}")
        echo "{\"seed\": $seed, \"world_s\": $ws, \"world_peak_mib\": $((wk / 1024)), \"console_s\": $cs," \
            "\"console_peak_mib\": $((ck / 1024)), \"figures\": $figures}"
        [ "$width" != 512 ] && rm -rf "$work/world-$seed-$width"
    done
done
