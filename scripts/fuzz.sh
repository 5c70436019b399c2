#!/usr/bin/env bash
# Builds the bitmap-reader fuzz targets with clang-14 (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) and runs each reader for a bounded time, seeded
# with the desktop tests' bitmap fixtures; the decoding of bitmaps into
# pictures is seeded with its own small corpus (tests/fuzz/corpus/picture). Exits non-zero when a reader crashes,
# leaks, trips a sanitizer or breaks a round trip; the input that did it is left
# in the build directory as crash-* / leak-*.
#
#   scripts/fuzz.sh                 30 s per reader
#   FUZZ_SECONDS=300 scripts/fuzz.sh
#   FUZZ_BUILD_DIR=/tmp/fuzz scripts/fuzz.sh
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${FUZZ_BUILD_DIR:-$root/build-fuzz}
seconds=${FUZZ_SECONDS:-30}
fixtures=$root/tests/winui/data

mkdir -p "$build"
cmake -S "$root/tests/fuzz" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++-14 > "$build/configure.log" 2>&1 || {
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

run() {
  local reader=$1
  shift
  local corpus=$build/corpus_$reader
  mkdir -p "$corpus"
  echo "== dib_${reader}_fuzz for ${seconds} s"
  "$build/dib_${reader}_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -max_len=65536 -print_final_stats=1 -artifact_prefix="$build/${reader}-" "$corpus" "$@"
}

run file "$fixtures/valid" "$fixtures/malformed"
run clipboard "$packed"
run picture "$root/tests/fuzz/corpus/picture" "$fixtures/valid"
echo "fuzz: the readers and the picture decoding ran ${seconds} s each without a failure"
