#!/usr/bin/env bash
# Counts the instructions per record of a conversion on each code path, under qemu-user with
# the plugin bench/qemu_instructions.c, so that x86-64 and ARM are counted alike:
#   x86-64: every vector path (SSE2 with AVX2 and BMI where the processor has them: qemu's
#   model "max"), SSE2 alone (the model Nehalem, which has neither AVX2 nor BMI), the plain
#   code (the portable build); arm64: NEON and the plain code; armhf: the plain code.
# Each CLI converts the realistic log of bench/run.sh (RECORDS contacts, 100000 by default) and
# the same log of one contact, once with --layout log1 and once with --layout both (the CLI's
# default, and what --watch does at every change), each into a fresh folder; the difference over
# RECORDS - 1 is the figure (the start and end of a run, the same in both, drop out).
# Counts are exact and repeatable whatever else the machine runs. callgrind
# (PROFILER=callgrind bench/profile.sh) counts the host's own x86-64 run the same way.
# Builds the CLIs in Release into build-insn-*/. Not part of the test command; takes a few
# minutes.
#   bench/instructions.sh [RECORDS]
set -euo pipefail
cd "$(dirname "$0")/.."

records=${1:-100000}
scripts/setup.sh --bench --arm --profile
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

source scripts/lib/qemu-ld-prefix.sh
plugin=$work/libinstructions.so
cc -O2 -shared -fPIC -Wall -Wextra -o "$plugin" bench/qemu_instructions.c

# NAME [CONFIGURE OPTIONS...]: the CLI of build-insn-NAME.
buildCli() {
    local name=$1
    shift
    cmake -S . -B "build-insn-$name" -G Ninja --no-warn-unused-cli -DCMAKE_BUILD_TYPE=Release \
        -DADIF2TROVAK_TESTS=OFF -DADIF2TROVAK_GUI=OFF "$@" >/dev/null
    cmake --build "build-insn-$name" --target adif2trovak-cli "${extraTargets[@]}" >/dev/null
}
extraTargets=(gen_adif)
buildCli x86-64 -DADIF2TROVAK_BENCH=ON
extraTargets=()
buildCli x86-64-plain -DADIF2TROVAK_PORTABLE=ON
buildCli arm64 --toolchain cmake/toolchains/aarch64-linux-gnu.cmake
buildCli arm64-plain --toolchain cmake/toolchains/aarch64-linux-gnu.cmake -DADIF2TROVAK_PORTABLE=ON
buildCli armhf --toolchain cmake/toolchains/arm-linux-gnueabihf.cmake

mkdir -p "$work/full" "$work/one"
build-insn-x86-64/bench/gen_adif realistic "$records" 1 "$work/full/log.adi" >/dev/null
build-insn-x86-64/bench/gen_adif realistic 1 1 "$work/one/log.adi" >/dev/null

# QEMU CPU-MODEL BUILD LAYOUT LOG: the instructions of one conversion (the dynamic qemu: the
# static one cannot load a plugin), into a fresh folder, so that no run finds an earlier export.
count() {
    local qemu=$1 model=$2 build=$3 layout=$4 log=$5
    local prefix
    prefix=$(qemuLdPrefix "build-insn-$build")
    rm -rf "$(dirname "$log")/www"
    QEMU_LD_PREFIX=${prefix:-/} "$qemu" -cpu "$model" -plugin "$plugin" -d plugin \
        -D "$work/count.txt" "build-insn-$build/adif2trovak-cli" --layout "$layout" -q "$log" \
        >/dev/null || echo "bench/instructions.sh: $build failed on $log (--layout $layout)" >&2
    sed -n 's/^instructions: //p' "$work/count.txt"
}

# QEMU CPU-MODEL BUILD LAYOUT: the instructions per record of the layout.
perRecord() {
    local full one
    full=$(count "$@" "$work/full/log.adi")
    one=$(count "$@" "$work/one/log.adi")
    echo $(((full - one) / (records - 1)))
}

echo "Instructions per record, $records realistic contacts (--layout log1 and --layout both):"
printf '%-8s %-30s %12s %12s\n' machine path log1 both
for line in "x86-64 qemu-x86_64 max x86-64 SSE2+AVX2+BMI" \
    "x86-64 qemu-x86_64 Nehalem x86-64 SSE2" \
    "x86-64 qemu-x86_64 max x86-64-plain plain" \
    "arm64 qemu-aarch64 max arm64 NEON" \
    "arm64 qemu-aarch64 max arm64-plain plain" \
    "armhf qemu-arm max armhf plain"; do
    set -- $line
    printf '%-8s %-30s %12s %12s\n' "$1" "$5" "$(perRecord "$2" "$3" "$4" log1)" \
        "$(perRecord "$2" "$3" "$4" both)"
done
