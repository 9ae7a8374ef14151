#!/usr/bin/env bash
# Sets up, builds and runs every test, then runs them again built with the address and
# undefined-behaviour sanitizers (in build-asan/, without the window), then the suites that
# run records on two threads with the thread sanitizer (in build-tsan/), then the core tests
# built with the plain code paths alone (in build-portable/), then cross-builds the Windows
# programs and runs their tests under Wine (in build-windows/). The configurations are the
# presets of CMakePresets.json.
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh --windows
cmake --preset default >/dev/null
cmake --build build
ctest --test-dir build --output-on-failure -j2
scripts/check-format.sh
scripts/check-layers.sh

cmake --preset asan >/dev/null
cmake --build build-asan
ctest --test-dir build-asan --output-on-failure -j2

# The pipeline, the run and the reference runs with the thread sanitizer: only the run's test
# program.
cmake --preset tsan >/dev/null
cmake --build build-tsan --target run_tests
ctest --test-dir build-tsan --output-on-failure -j2 \
    -R '^(RecordPipeline|ExportRun|ReferenceRun|FaultInjection)'

# The plain code paths, which every other build replaces with vector code: only the test
# programs of the layers (labelled "core").
cmake --preset portable >/dev/null
cmake --build build-portable --target core_suites
ctest --test-dir build-portable --output-on-failure -j2 -L core

scripts/build-windows --test
