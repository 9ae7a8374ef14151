#!/usr/bin/env bash
# Sets up, builds, and converts the bundled sample log into demo/, printing where the files went.
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh
cmake --preset default >/dev/null
cmake --build build
rm -rf demo
mkdir -p demo
cp examples/adif.txt demo/adif.txt
build/adif2trovak-cli demo/adif.txt
echo
echo "Bucket files written to:"
echo "  $(pwd)/demo/www/log1  (LOG1 as CALL)"
echo "  $(pwd)/demo/www/log2  (LOG2 as DXC)"
