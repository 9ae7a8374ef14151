#!/usr/bin/env bash
# Sets up, builds and runs every test, then runs them again built with the address and
# undefined-behaviour sanitizers (in build-asan/, without the window), then the suites that
# run records on two threads with the thread sanitizer (in build-tsan/), then cross-builds the
# Windows programs and runs their tests under Wine (in build-windows/), last cross-builds the
# ARM programs and runs the arm64 core and CLI suites and the armhf core suite under qemu-user
# (in build-arm64/ and build-armhf/). The configurations are the presets of CMakePresets.json.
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
# program, without the two largest reference runs: their records cross between the threads as
# those of the smaller ones do, only more of them, for minutes under the sanitizer.
cmake --preset tsan >/dev/null
cmake --build build-tsan --target run_tests
ctest --test-dir build-tsan --output-on-failure -j2 \
    -R '^(RecordPipeline|ExportRun|ReferenceRun|FaultInjection)' -E '^ReferenceRun\.ALarge'

scripts/build-windows --test

# arm64 runs the NEON code paths. armhf (32 bits: long and size_t too) has neither NEON nor
# SSE2: its core suites are the plain code paths' test, which every other build replaces with
# vector code (the preset portable builds them on this machine as well).
scripts/build-arm --suites ci
