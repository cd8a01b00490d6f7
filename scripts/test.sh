#!/usr/bin/env bash
# Installs what is missing, builds and runs every test: the normal build, then
# the engine and corpus tests again under AddressSanitizer and UBSan.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
export QT_QPA_PLATFORM=offscreen
jobs=$(nproc)

scripts/build.sh build
(cd build && ctest --output-on-failure -j "$jobs" --timeout 600)

scripts/build.sh build-asan -DCMAKE_BUILD_TYPE=Debug -DENGINE_ONLY=ON -DSANITIZE=address,undefined
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --output-on-failure -j "$jobs" --timeout 900)

# The check-box tree filled by a worker while the UI thread paints, under
# ThreadSanitizer: only the fill through the core's queue dispatcher, since Qt
# itself is not instrumented and its event hand-over would look like a race.
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSANITIZE=thread >/dev/null
cmake --build build-tsan -j "$jobs" --target object_tree_tests
QT_QPA_PLATFORM=offscreen TSAN_OPTIONS="halt_on_error=1" \
  build-tsan/tests/app/object_tree_tests --gtest_filter='TreeTest.WorkerFillsWhileTheUiPaintsThroughTheCoreQueue'
