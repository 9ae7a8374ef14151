#!/usr/bin/env bash
# Sets up, builds and runs every test, then runs them again built with the address and
# undefined-behaviour sanitizers (in build-asan/, without the window), then the suites that
# run records on two threads with the thread sanitizer (in build-tsan/), then cross-builds the
# Windows programs and runs their tests under Wine (in build-windows/).
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh --windows
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DADIF2TROVAK_TESTS=ON -DADIF2TROVAK_GUI=ON >/dev/null
cmake --build build
ctest --test-dir build --output-on-failure -j2
scripts/check-format.sh
scripts/check-layers.sh

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DADIF2TROVAK_TESTS=ON \
    -DADIF2TROVAK_GUI=OFF -DADIF2TROVAK_SANITIZE=ON >/dev/null
cmake --build build-asan
ctest --test-dir build-asan --output-on-failure -j2

# The pipeline, the run and the reference runs with the thread sanitizer: only the test program.
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DADIF2TROVAK_TESTS=ON \
    -DADIF2TROVAK_GUI=OFF -DADIF2TROVAK_TSAN=ON >/dev/null
cmake --build build-tsan --target core_tests
ctest --test-dir build-tsan --output-on-failure -j2 \
    -R '^(RecordPipeline|ExportRun|ReferenceRun|FaultInjection)'

scripts/build-windows --test
