#!/usr/bin/env bash
# Sets up, builds and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DADIF2TROVAK_TESTS=ON -DADIF2TROVAK_GUI=ON >/dev/null
cmake --build build
ctest --test-dir build --output-on-failure -j2
scripts/check-format.sh
