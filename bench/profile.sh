#!/usr/bin/env bash
# Profiles the conversion of one generated input (default: the 1M-contact log of run.sh) and
# prints the hot spots: perf when the machine allows it, callgrind otherwise.
#   bench/profile.sh [INPUT-NAME]      e.g. bench/profile.sh maxfields
#   PROFILER=callgrind bench/profile.sh realistic-100k   instructions per record, exactly
# Run bench/run.sh once first: it generates the inputs into bench/scratch/.
set -euo pipefail
cd "$(dirname "$0")/.."

NAME=${1:-realistic-1m}
WORK=bench/scratch
BUILD=build-profile
if [ ! -f "$WORK/$NAME.adi" ]; then
    echo "No $WORK/$NAME.adi: run bench/run.sh first" >&2
    exit 1
fi
scripts/setup.sh --profile
# Release code with symbols and frame pointers, so call chains are whole.
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_CXX_FLAGS="-g -fno-omit-frame-pointer" -DADIF2TROVAK_TESTS=OFF \
    -DADIF2TROVAK_GUI=OFF >/dev/null
cmake --build "$BUILD" --target adif2trovak-cli
cli=("$BUILD/adif2trovak-cli" --layout log1 "$WORK/$NAME.adi")
cat "$WORK/$NAME.adi" >/dev/null

if [ "${PROFILER:-perf}" = perf ] &&
    perf record -o "$WORK/perf.data" -g "${cli[@]}" >/dev/null 2>"$WORK/logs/profile.err"; then
    echo "== perf: self time by function"
    perf report -i "$WORK/perf.data" --no-children --stdio --sort symbol 2>/dev/null |
        grep -E '^ +[0-9]' | head -25
    echo "== perf: time with callees"
    perf report -i "$WORK/perf.data" --children --stdio --sort symbol -g none 2>/dev/null |
        grep -E '^ +[0-9]' | head -25
else
    echo "callgrind (perf not asked for, or not usable here): about 50 times slower"
    valgrind --tool=callgrind --callgrind-out-file="$WORK/callgrind.out" "${cli[@]}" \
        >/dev/null 2>"$WORK/logs/profile.err"
    callgrind_annotate --inclusive=no "$WORK/callgrind.out" >"$WORK/logs/callgrind.txt"
    head -40 "$WORK/logs/callgrind.txt"
    # Instructions are counted exactly, whatever else the machine runs: the figure to compare
    # one change with the next.
    total=$(awk '/PROGRAM TOTALS/ { gsub(",", "", $1); print $1 }' "$WORK/logs/callgrind.txt")
    records=$(grep -oi '<eor>' "$WORK/$NAME.adi" | wc -l)
    echo "== instructions per record: $((total / (records > 0 ? records : 1))) ($total for $records records)"
fi
