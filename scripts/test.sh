#!/usr/bin/env bash
# Installs what is missing, builds and runs every test: the normal build, then
# the engine and corpus tests again under AddressSanitizer and UBSan, the
# threads under ThreadSanitizer, and the fuzz targets. Stops at the first
# failure, as ever; whether it ends so or not, it ends with one summary: each
# suite with its tests run, failed and skipped, each fuzz target with its runs,
# the outcome, and last the line "total: N passed, N failed, N skipped"
# (scripts/test_summary.py). The exit status is that of the failure, or 0.
set -euo pipefail
cd "$(dirname "$0")/.."
results=$(mktemp -d "${TMPDIR:-/tmp}/velmora-test-results.XXXXXX")
step="setup"
finish() {
  local status=$?
  trap - EXIT
  python3 scripts/test_summary.py report "$results" "$status" "$step" || true
  rm -rf "$results"
  exit "$status"
}
trap finish EXIT

scripts/setup.sh
export QT_QPA_PLATFORM=offscreen
jobs=$(nproc)

# ctest in the build folder $2 with the arguments after it, as suite $1; then
# how many tests it skipped and why (a test skips, with its reason, when
# something it needs is absent). Fails as ctest failed.
run_ctest() {
  local label=$1 dir=$2 status=0
  shift 2
  step=$label
  rm -f "$dir/ctest-junit.xml"
  (cd "$dir" && ctest --output-junit ctest-junit.xml "$@") || status=$?
  python3 scripts/skipped_tests.py "$dir/ctest-junit.xml" "$dir"
  python3 scripts/test_summary.py tests "$results" "$label" "$dir/ctest-junit.xml" "$status"
  return "$status"
}

# A test program run directly (GoogleTest), as suite $1, with the arguments
# after its path $2. Fails as the program failed.
run_gtest() {
  local label=$1 program=$2 status=0
  shift 2
  step=$label
  local xml="$results/gtest-$(basename "$program")-$RANDOM.xml"
  "$program" --gtest_output="xml:$xml" "$@" || status=$?
  python3 scripts/test_summary.py tests "$results" "$label" "$xml" "$status"
  return "$status"
}

# The results of a fuzz target run by scripts/fuzz.sh (its output and status
# are kept in build-fuzz/).
record_fuzz() {
  local name=$1
  [[ -f build-fuzz/$name.status ]] || return 0
  python3 scripts/test_summary.py fuzz "$results" "fuzz: $name" "build-fuzz/$name.log" \
    "$(cat "build-fuzz/$name.status")"
}

step="normal build"
scripts/build.sh build
run_ctest "ctest: normal build" build --output-on-failure -j "$jobs" --timeout 600

step="engine build under ASan/UBSan"
scripts/build.sh build-asan -DCMAKE_BUILD_TYPE=Debug -DENGINE_ONLY=ON -DSANITIZE=address,undefined
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  run_ctest "ctest: engine under ASan/UBSan" build-asan --output-on-failure -j "$jobs" --timeout 900

# Under ThreadSanitizer: the UI dispatcher, the list control and the frame's
# worker messages (Qt itself is not instrumented: see the suppressions file);
# the scan's workers (Stop with Open, close and clicks right after, the
# listing; a close confirmed while a command waits for a stopped worker); the
# save worker (Save, export, Stop during the table stage); and the check-box
# tree filled by a worker while the UI thread paints (only the fill through
# the core's queue dispatcher, judged without suppressions).
step="TSan build"
cmake -S . -B build-tsan-gui -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSANITIZE=thread >/dev/null
cmake --build build-tsan-gui -j "$jobs" --target platform_gui_tests app_tests object_tree_tests scan_window_tests save_window_tests
export TSAN_OPTIONS="halt_on_error=1 suppressions=$PWD/tests/platform/gui_tsan.supp"
run_gtest "TSan: platform_gui_tests" build-tsan-gui/tests/platform/platform_gui_tests
run_gtest "TSan: app_tests" build-tsan-gui/tests/app/app_tests \
  --gtest_filter='WorkerMessages.*:Stop.*:Closing.Confirmed*:Open.AutoDetect*'
run_gtest "TSan: scan_window_tests" build-tsan-gui/tests/scan/scan_window_tests \
  --gtest_filter='Stop.*:Clicks.*:RecordGrid.*:CatalogRules.Names*'
run_gtest "TSan: save_window_tests" build-tsan-gui/tests/output/save_window_tests \
  --gtest_filter='SaveCommand.*:Files/SaveStop.*'
export TSAN_OPTIONS="halt_on_error=1"
run_gtest "TSan: object_tree_tests" build-tsan-gui/tests/app/object_tree_tests \
  --gtest_filter='TreeTest.WorkerFillsWhileTheUiPaintsThroughTheCoreQueue'
unset TSAN_OPTIONS

# The scan and Save in the real window under AddressSanitizer and UBSan: every
# corpus file scanned, saved and exported, damaged copies, Stop during scans,
# listings and Save with Open and close right after (Qt itself is not
# instrumented).
step="window build under ASan/UBSan"
cmake -S . -B build-asan-scan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSANITIZE=address,undefined >/dev/null
cmake --build build-asan-scan -j "$jobs" --target scan_core_tests scan_window_tests scan_report_tests save_window_tests save_report_tests
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  run_ctest "ctest: scan and Save under ASan/UBSan" build-asan-scan --output-on-failure -j "$jobs" --timeout 900 -R '(^|/)(QuerySql|EngineChoice|CorpusScan|SavedQueries|SavedQueryViews|Relationships|DamagedCopies|Stop|Clicks|CatalogRules|RecordGrid|LeftoverPages|Screen|ScanReport|SaveReportTest|SaveCommand|SaveStop|SaveCorpus)\.'

# A minute of each engine fuzz target (whole files, pages in memory) on seeds
# cut from the corpus files (clang); longer runs: scripts/fuzz.sh SECONDS.
step="fuzz: engine targets"
fuzz_status=0
scripts/fuzz.sh 60 || fuzz_status=$?
record_fuzz engine_fuzz
record_fuzz pages_fuzz
[[ $fuzz_status -eq 0 ]] || exit "$fuzz_status"

# Half a minute of each SQL target: the rebuilder of saved queries (rows read
# from the file) and the stand-in's Jet SQL parser with its view check; then
# as long of the engine factory's generation detection over whole files, on
# seeds of the first 64 KiB of each corpus file (pages of both sizes).
step="fuzz: SQL and detection targets build"
CC=clang CXX=clang++ cmake -S . -B build-fuzzq -G Ninja -DFUZZ=ON -DSANITIZE=address,undefined \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-fuzzq -j "$jobs" --target query_sql_fuzz jet_sql_fuzz detect_fuzz
mkdir -p build-fuzzq/findings
detect_seeds=build-fuzzq/detect-seeds
rm -rf "$detect_seeds"
mkdir -p "$detect_seeds"
corpus=${CORPUS_DIR:-$(pwd)/tests/data/corpus}
for f in "$corpus"/jet3/* "$corpus"/jet4/*; do
  case "$f" in *.mdb|*.accdb) ;; *) continue ;; esac
  head -c 65536 "$f" >"$detect_seeds/$(basename "$f")"
done

# Runs a target of build-fuzzq for half a minute with the arguments after its
# name, records it for the summary, and fails (showing the end of its output)
# as it failed.
run_fuzzq() {
  local target=$1 status=0
  shift
  step="fuzz: $target"
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    build-fuzzq/tests/fuzz/$target -max_total_time=30 -timeout=10 -rss_limit_mb=4096 \
    -print_final_stats=1 -artifact_prefix=build-fuzzq/findings/$target- "$@" >/dev/null 2>build-fuzzq/$target.log \
    || status=$?
  python3 scripts/test_summary.py fuzz "$results" "fuzz: $target" "build-fuzzq/$target.log" "$status"
  if [[ $status -ne 0 ]]; then
    tail -n 60 build-fuzzq/$target.log
    exit 1
  fi
}
run_fuzzq query_sql_fuzz
run_fuzzq jet_sql_fuzz
run_fuzzq detect_fuzz -max_len=65536 "$detect_seeds"
step=""
