#!/usr/bin/env bash
# Converts the sample in both layouts with the Linux command-line program: the bucket files that
# the Windows window must write too. Usage: linux-reference.sh CLI SAMPLE FOLDER
# Exits 77 (skipped) when the Linux program has not been built.
set -euo pipefail
cli=$1 sample=$2 folder=$3
rm -rf "$folder"
if [ ! -x "$cli" ]; then
    echo "no Linux program at $cli: the window is compared with the core's own export" >&2
    exit 77
fi
mkdir -p "$folder"
cp "$sample" "$folder/adif.txt"
cd "$folder"
"$cli" --layout both --dir "$folder" adif.txt >/dev/null
