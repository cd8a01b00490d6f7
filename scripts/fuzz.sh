#!/usr/bin/env bash
# Builds the engine fuzz target with clang (libFuzzer, AddressSanitizer, UBSan)
# into build-fuzz/ and runs it for SECONDS (default 180) on a seed of corpus
# files and the kept regression inputs, then the in-memory page target as long
# on page sets cut from the same files. Fails on any crash, hang (an input that
# runs longer than 10 s) or sanitizer report; the input that failed is left in
# build-fuzz/findings/ to be added to tests/fuzz/regressions/ once mended.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-180}
rm -f build-fuzz/*.status  # nothing of an earlier run is reported
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DENGINE_ONLY=ON -DFUZZ=ON \
  -DSANITIZE=address,undefined -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-fuzz -j 4 --target engine_fuzz pages_fuzz
corpus=${CORPUS_DIR:-$(pwd)/tests/data/corpus}
seeds=build-fuzz/seeds
rm -rf "$seeds"
mkdir -p "$seeds" build-fuzz/findings
# Real files of both generations make the seed (the larger ones cut to their
# first 256 KiB); the fuzzer grows from them.
for f in "$corpus"/jet3/* "$corpus"/jet4/*; do
  case "$f" in *.mdb|*.accdb) ;; *) continue ;; esac
  head -c 262144 "$f" >"$seeds/$(basename "$f")"
done
find tests/fuzz/regressions -maxdepth 1 -type f ! -name 'README*' -exec cp {} "$seeds/" \;

# Runs a target with the arguments after its name; its output is shown and
# kept in build-fuzz/NAME.log, its exit status in build-fuzz/NAME.status (for
# scripts/test.sh's summary). Fails as the target failed.
run_target() {
  local name=$1 status=0
  shift
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    build-fuzz/tests/fuzz/"$name" "$@" 2>&1 | tee "build-fuzz/$name.log" || status=$?
  echo "$status" >"build-fuzz/$name.status"
  return "$status"
}

run_target engine_fuzz -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 \
  -max_len=262144 -print_final_stats=1 -artifact_prefix=build-fuzz/findings/ "$seeds"

pageseeds=build-fuzz/pageseeds
rm -rf "$pageseeds"
python3 tests/fuzz/make_page_seeds.py "$pageseeds" "$corpus"/jet3/* "$corpus"/jet4/*
find tests/fuzz/regressions/pages -type f ! -name 'README*' -exec cp {} "$pageseeds/" \; 2>/dev/null || true
run_target pages_fuzz -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 \
  -max_len=20000 -print_final_stats=1 -artifact_prefix=build-fuzz/findings/pages- "$pageseeds"
