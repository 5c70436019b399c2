#!/usr/bin/env bash
# Two commands timed in turn (A B A B ...), so that a drift in the machine's
# speed falls on both alike: each run's wall, user and system time and peak
# memory from /usr/bin/time, then the medians and the median of the ratios
# A/B taken pair by pair. One warm-up pair is run first and not counted.
#
# Usage: bench/alternate.sh RUNS 'COMMAND A' 'COMMAND B'
#   The commands run through sh in a temporary folder (their files land
#   there and are removed); give whole paths to programs.
#
# Example, against a generator built elsewhere:
#   bench/alternate.sh 3 "$PWD/build/console/GeoweaveTest -w4096 -o" \
#       "cd $HOME/other && ./planet -pq -s 0.123 -w 4096 -h 2048 -o out.bmp"
set -euo pipefail

[ $# -eq 3 ] || { sed -n '2,/^set/p' "$0" | sed 's/^# \{0,1\}//;/^set/d' >&2; exit 2; }
runs=$1
commands=("$2" "$3")
[ -x /usr/bin/time ] || { echo "needs /usr/bin/time (apt-get install time)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# One run: "wall user system peak-KiB" on stdout.
timed() {
    (cd "$work" && /usr/bin/time -f '%e %U %S %M' -o "$work/time.txt" sh -c "$1" > /dev/null 2>&1) || {
        echo "failed: $1" >&2
        exit 1
    }
    find "$work" -mindepth 1 -not -name time.txt -delete
    cat "$work/time.txt"
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

timed "${commands[0]}" > /dev/null
timed "${commands[1]}" > /dev/null
: > "$work/a.txt"
: > "$work/b.txt"
printf '%-4s %-28s %-28s %s\n' run "A: wall user sys peak-MiB" "B: wall user sys peak-MiB" "A/B wall"
for ((run = 1; run <= runs; ++run)); do
    a=$(timed "${commands[0]}")
    b=$(timed "${commands[1]}")
    echo "$a" >> "$work/a.txt"
    echo "$b" >> "$work/b.txt"
    read -r aw au as am <<< "$a"
    read -r bw bu bs bm <<< "$b"
    ratio=$(awk -v a="$aw" -v b="$bw" 'BEGIN { printf "%.3f", (b > 0 ? a / b : 0) }')
    echo "$ratio" >> "$work/ratio.txt"
    printf '%-4s %-28s %-28s %s\n' "$run" "$aw $au $as $((am / 1024))" "$bw $bu $bs $((bm / 1024))" "$ratio"
done
for side in a b; do
    printf 'median %s: wall %s s, processor %s s, peak %s MiB\n' "${side^^}" \
        "$(cut -d' ' -f1 "$work/$side.txt" | median)" \
        "$(awk '{ print $2 + $3 }' "$work/$side.txt" | median)" \
        "$(awk '{ print $4 / 1024 }' "$work/$side.txt" | median)"
done
printf 'median of A/B (wall): %s\n' "$(median < "$work/ratio.txt")"
