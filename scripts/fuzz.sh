#!/usr/bin/env bash
# Builds the fuzz targets with clang-14 (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) and runs each for a bounded time, seeded with
# its committed corpus (tests/fuzz/corpus/<target>) and, for the bitmap
# readers, the desktop tests' bitmap fixtures. Exits non-zero when a target
# crashes, leaks, hangs, trips a sanitizer or breaks one of its promises;
# the input that did it is left in the build directory as <target>-crash-*,
# -leak-* or -timeout-*.
#
#   scripts/fuzz.sh                 15 s per target
#   FUZZ_SECONDS=300 scripts/fuzz.sh
#   FUZZ_BUILD_DIR=/tmp/fuzz scripts/fuzz.sh
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${FUZZ_BUILD_DIR:-$root/build-fuzz}
seconds=${FUZZ_SECONDS:-15}
fixtures=$root/tests/winui/data
seeds=$root/tests/fuzz/corpus

launcher=()
if command -v ccache > /dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
mkdir -p "$build"
cmake -S "$root/tests/fuzz" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++-14 "${launcher[@]}" > "$build/configure.log" 2>&1 || {
  cat "$build/configure.log"
  exit 1
}
cmake --build "$build" -j2

# The clipboard reader takes packed bitmaps: the seed files without their
# 14-byte file header.
packed=$build/seeds_clipboard
rm -rf "$packed"
mkdir -p "$packed"
for file in "$fixtures"/valid/*.bmp "$fixtures"/malformed/*.bmp; do
  tail -c +15 "$file" > "$packed/$(basename "$(dirname "$file")")_$(basename "$file")"
done

# run TARGET TIMEOUT MAX_LEN SEED_DIR...: new inputs go to a working corpus in
# the build directory, so the committed seeds stay as they are.
run() {
  local target=$1 timeout=$2 max_len=$3
  shift 3
  local corpus=$build/corpus_$target
  mkdir -p "$corpus"
  echo "== ${target} for ${seconds} s"
  "$build/${target}" -max_total_time="$seconds" -timeout="$timeout" -rss_limit_mb=2048 \
    -max_len="$max_len" -print_final_stats=1 -artifact_prefix="$build/${target}-" "$corpus" "$@"
}

run dib_file_fuzz 10 65536 "$fixtures/valid" "$fixtures/malformed"
run dib_clipboard_fuzz 10 65536 "$packed"
run dib_picture_fuzz 10 65536 "$seeds/dib_picture" "$fixtures/valid"
# A projection may cost up to 25 microseconds a point, so its extent search
# may take 10 s; anything longer is a hang.
run projection_fuzz 30 512 "$seeds/projection"
run geoweave_options_fuzz 30 512 "$seeds/geoweave_options"
run geoweavetest_options_fuzz 10 1024 "$seeds/geoweavetest_options"
run json_text_fuzz 10 4096 "$seeds/json_text"
echo "fuzz: every target ran ${seconds} s without a failure"
