#!/usr/bin/env bash
# Builds the fuzz targets with clang into build-fuzz/ and runs both side by side for SECONDS
# each (default 60), growing their corpora in fuzz/out/<target>/ from the seeds in
# fuzz/corpus/. Crashes, leaks and sanitizer reports stop a fuzzer; its reproducer is written
# to fuzz/out/<target>/artifacts/. Prints each fuzzer's final corpus size and coverage.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"

scripts/setup.sh --fuzz
CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DADIF2TROVAK_FUZZ=ON -DADIF2TROVAK_TESTS=OFF -DADIF2TROVAK_GUI=OFF >/dev/null
cmake --build build-fuzz --target fuzz_export fuzz_record

pids=()
for target in fuzz_export fuzz_record; do
    out="fuzz/out/$target"
    mkdir -p "$out/corpus" "$out/artifacts"
    build-fuzz/fuzz/$target "$out/corpus" fuzz/corpus -dict=fuzz/adif.dict \
        -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=8192 \
        -print_final_stats=1 -artifact_prefix="$out/artifacts/" >"$out/log.txt" 2>&1 &
    pids+=($!)
done

status=0
for i in "${!pids[@]}"; do
    wait "${pids[$i]}" || status=1
done

for target in fuzz_export fuzz_record; do
    out="fuzz/out/$target"
    echo "== $target"
    grep -E '^#[0-9]+ +DONE|^stat::(number_of_executed_units|peak_rss_mb|new_units_added)' \
        "$out/log.txt" || true
    grep -oE 'cov: [0-9]+ ft: [0-9]+ corp: [0-9]+/[0-9]+[a-zA-Z]*' "$out/log.txt" | tail -1 || true
    echo "corpus files: $(find "$out/corpus" -type f | wc -l)"
    if grep -qE 'ERROR: (libFuzzer|AddressSanitizer|LeakSanitizer)|runtime error:|^fuzz_' \
        "$out/log.txt"; then
        echo "FINDING: see $out/log.txt and $out/artifacts/"
        status=1
    fi
done
exit "$status"
