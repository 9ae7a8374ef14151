#!/usr/bin/env bash
# Benchmarks of the whole conversion and of the per-record stages; writes bench/RESULTS.md.
#
# Builds in Release into build-bench/, generates the inputs into bench/scratch/ (kept between
# runs, regenerated when the generator changes), then for each input times `cat FILE` and
# `adif2trovak-cli --layout log1` (RUNS runs each, interleaved, median wall and CPU; peak RSS
# from wait4, through bench/run_timed), times the export through the window offscreen and on a virtual X
# server (Xvfb), times the 1M log with --layout log1 and --layout both, each in place and with
# --atomic, in the same rounds as `cat`, checks the targets, and runs the micro-benchmarks;
# last the watch (bench/watch.sh): its CPU at rest and its memory over 1000 exports.
# Not part of the test command. Takes a few minutes; RUNS=3 bench/run.sh for a quicker run.
# Run it on a quiet machine, and not in the first minutes after a long load: right after
# fuzz/run.sh 1800 the 1M log took half as much CPU again, with a low load average.
set -euo pipefail
cd "$(dirname "$0")/.."

RUNS=${RUNS:-5}
TIMEOUT=${TIMEOUT:-120}   # seconds: a run that takes longer is stopped and counts as failed
MICRO_MIN_TIME=${MICRO_MIN_TIME:-0.5}
WORK=bench/scratch           # generated inputs; also the app folder of the CLI (www/log1 here)
LOGS=$WORK/logs
RESULTS=bench/RESULTS.md
BUILD=build-bench
GEN=$BUILD/bench/gen_adif
CLI=$BUILD/adif2trovak-cli
MICRO=$BUILD/bench/micro_bench
WINDOW=$BUILD/bench/window_bench
TIMER=$BUILD/bench/run_timed

scripts/setup.sh --bench
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DADIF2TROVAK_BENCH=ON \
    -DADIF2TROVAK_TESTS=OFF -DADIF2TROVAK_GUI=ON >/dev/null
cmake --build "$BUILD" --target adif2trovak-cli gen_adif micro_bench window_bench run_timed
mkdir -p "$WORK" "$LOGS"

# name, shape, N, seed. A name ending in -tenth is the same shape at a tenth of the size, for
# the linearity check of the input it follows, and one ending in -quarter at a quarter, for the
# check of the hostile shapes at N and 4N; "empty" (a header alone) gives the fixed cost of a
# run (start, folder preparation, measurement), taken off before comparing sizes.
INPUTS=(
    "empty realistic 0 1"
    "realistic-10k realistic 10000 1"
    "realistic-100k realistic 100000 1"
    "realistic-1m realistic 1000000 1"
    "oneline-tenth oneline 87000 2"
    "oneline oneline 870000 2"
    "onelinebody-tenth onelinebody 87000 2"
    "onelinebody onelinebody 870000 2"
    "noeor-tenth noeor 100000 3"
    "noeor-quarter noeor 250000 3"
    "noeor noeor 1000000 3"
    "endless-quarter endless 100000 7"
    "endless endless 400000 7"
    "bigrecord-quarter bigrecord 250000 8"
    "bigrecord bigrecord 1000000 8"
    "eohlast-quarter eohlast 100000 9"
    "eohlast eohlast 400000 9"
    "bigvalue-tenth bigvalue 10000000 4"
    "bigvalue bigvalue 100000000 4"
    "maxfields-tenth maxfields 10000 5"
    "maxfields maxfields 100000 5"
    "len-intmax len-intmax 1000 6"
    "len-overflow len-overflow 1000 6"
    "len-negative len-negative 1000 6"
    "len-empty len-empty 1000 6"
    "nul-bytes nul-bytes 1000 6"
    "all-bytes all-bytes 1000 6"
    "cut-tag cut-tag 1000 6"
)
SMALL_HOSTILE=(len-intmax len-overflow len-negative len-empty nul-bytes all-bytes cut-tag)

declare -A SIZE RECORDS LARGEST CAT_WALL CLI_WALL CLI_MIN CLI_CPU CLI_RSS CLI_EXIT WRITTEN OUTCOME \
    MESSAGES

# ---- inputs -------------------------------------------------------------------------------
echo "Generating the inputs into $WORK (kept while the generator is unchanged)"
for input in "${INPUTS[@]}"; do
    read -r name shape n seed <<<"$input"
    file=$WORK/$name.adi
    stats=$WORK/$name.stats
    if [ ! -f "$file" ] || [ ! -f "$stats" ] || [ "$GEN" -nt "$file" ]; then
        "$GEN" "$shape" "$n" "$seed" "$file" >"$stats"
    fi
    read -r bytes records largest <"$stats"
    SIZE[$name]=${bytes#bytes=}
    RECORDS[$name]=${records#records=}
    LARGEST[$name]=${largest#largest_record=}
done

# ---- whole conversion ---------------------------------------------------------------------
median() {
    sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# Runs a command with a time limit; prints "wall_seconds rss_kb exit cpu_seconds" (CPU: user
# and system time of the command). Standard output and error of the command go to
# $LOGS/last.out (or $TIMED_OUT) and $LOGS/last.err. The timer forks the command itself, so
# that no other process is started within the time it measures.
timed() {
    "$TIMER" "$TIMEOUT" "${TIMED_OUT:-$LOGS/last.out}" "$LOGS/last.err" "$@"
}

# Puts a file into the page cache the way a read from disk leaves it. The generator writes in
# small pieces, and the kernel keeps a file written so in small pages, which cost about twice
# as much to read back (cat of the 1M log: 0.04 s against 0.02 s). A log that a user converts
# was mostly read from disk, or will be: its pages are dropped and read in again.
into_page_cache() {
    sync "$1"
    dd if="$1" iflag=nocache count=0 status=none # drops the file's pages
    cat "$1" >/dev/null
}

LOAD=$(cut -d' ' -f1-3 /proc/loadavg)
echo "Timing cat and adif2trovak-cli --layout log1, $RUNS runs each ($((3 * RUNS)) below 50 MB)"
for input in "${INPUTS[@]}"; do
    read -r name _ <<<"$input"
    file=$WORK/$name.adi
    into_page_cache "$file"
    cat_walls=()
    cli_walls=()
    cli_cpus=()
    rss_max=0
    exit_status=0
    runs=$RUNS
    if ((SIZE[$name] < 50000000)); then runs=$((3 * RUNS)); fi # cheap, and noisier
    for ((run = 1; run <= runs; run++)); do
        read -r wall _ _ < <(TIMED_OUT=/dev/null timed cat "$file")
        cat_walls+=("$wall")
        read -r wall rss status cpu < <(timed "$CLI" --layout log1 "$file")
        cli_walls+=("$wall")
        cli_cpus+=("$cpu")
        if ((rss > rss_max)); then rss_max=$rss; fi
        if ((status != 0)); then exit_status=$status; fi
    done
    cp "$LOGS/last.out" "$LOGS/$name.out"
    cp "$LOGS/last.err" "$LOGS/$name.err"
    CAT_WALL[$name]=$(printf '%s\n' "${cat_walls[@]}" | median)
    CLI_WALL[$name]=$(printf '%s\n' "${cli_walls[@]}" | median)
    CLI_MIN[$name]=$(printf '%s\n' "${cli_walls[@]}" | sort -g | head -1)
    CLI_CPU[$name]=$(printf '%s\n' "${cli_cpus[@]}" | median)
    CLI_RSS[$name]=$rss_max
    CLI_EXIT[$name]=$exit_status
    WRITTEN[$name]=$(sed -nE 's/^LOG1: ([0-9]+) records? written.*/\1/p' "$LOGS/$name.out")
    # The summary without the folder (it names a path of this machine), also where the folder
    # keeps its previous export.
    OUTCOME[$name]=$(sed -E "s| in [^;(]*www/log1||; s|, '[^']*www/log1'||; s/^LOG1: //" \
        "$LOGS/$name.out" | head -1)
    if [ "$exit_status" = 124 ]; then OUTCOME[$name]="stopped after ${TIMEOUT} s"; fi
    MESSAGES[$name]=$(wc -l <"$LOGS/$name.err")
    printf '  %-18s cat %8.4f s   cli %8.4f s (CPU %7.4f s, %5.1f x cat)   %7.1f MB peak   exit %s\n' \
        "$name" "${CAT_WALL[$name]}" "${CLI_WALL[$name]}" "${CLI_CPU[$name]}" \
        "$(awk -v a="${CLI_WALL[$name]}" -v b="${CAT_WALL[$name]}" 'BEGIN { print (b > 0) ? a / b : 0 }')" \
        "$(awk -v k="$rss_max" 'BEGIN { print k / 1024 }')" "$exit_status"
done

# ---- the export through the window ----------------------------------------------------------
# Form1 with the file name typed, Return pressed on Command1 (LOG1), boxes answered at once;
# window_bench times the key press until the end box comes up. Offscreen a repaint costs
# nothing; on a virtual X server (Xvfb) each immediate repaint of the counter is a paint sent
# to the display, as on a desktop. The same export with the counter hidden shows what its
# repaints cost. The CLI is timed again in the same rounds: this host drifts by 10 % or more
# within a minute, so a window timed a minute after the CLI is compared with another machine.
# The window is compared with the faster of the two CLI medians, so that neither drift
# flatters it: the two have differed by more than 20 % either way.
echo "The window"
XVFB=(xvfb-run --auto-servernum --server-args="-screen 0 1024x768x24 -dpi 96")
declare -A WINDOW_WALLS
window_rss=0
window_figure() { # prints the seconds of one export through the window
    "$@" >"$LOGS/window.out" 2>"$LOGS/window.err" || true
    awk '{ print $1 }' "$LOGS/window.out"
}
for ((run = 0; run < RUNS; run++)); do
    read -r wall _ < <(timed "$CLI" --layout log1 "$WORK/realistic-1m.adi")
    WINDOW_WALLS[cli]+=" $wall"
    read -r _ rss _ < <(TIMED_OUT="$LOGS/window.out" timed "$WINDOW" "$WORK" realistic-1m.adi)
    WINDOW_WALLS[offscreen]+=" $(awk '{ print $1 }' "$LOGS/window.out")"
    ((rss > window_rss)) && window_rss=$rss
    WINDOW_WALLS[offscreen-hidden]+=" $(window_figure "$WINDOW" "$WORK" realistic-1m.adi --hide-counter)"
    WINDOW_WALLS[xvfb]+=" $(window_figure "${XVFB[@]}" env QT_QPA_PLATFORM=xcb "$WINDOW" "$WORK" \
        realistic-1m.adi)"
    # The X server's end goes on after xvfb-run returns: a run right behind it took 7 to 17 %
    # longer.
    sleep 1
    WINDOW_WALLS[xvfb-hidden]+=" $(window_figure "${XVFB[@]}" env QT_QPA_PLATFORM=xcb "$WINDOW" \
        "$WORK" realistic-1m.adi --hide-counter)"
    sleep 1
done
declare -A WINDOW
for kind in cli offscreen offscreen-hidden xvfb xvfb-hidden; do
    # shellcheck disable=SC2086 # one figure per word
    WINDOW[$kind]=$(printf '%s\n' ${WINDOW_WALLS[$kind]} | median)
done
WINDOW_RSS=$window_rss
WINDOW_CLI=$(printf '%s\n' "${WINDOW[cli]}" "${CLI_WALL[realistic-1m]}" | sort -g | head -1)
printf '  %-18s window offscreen %8.4f s (counter hidden %8.4f s)   %7.1f MB peak\n' realistic-1m \
    "${WINDOW[offscreen]}" "${WINDOW[offscreen-hidden]}" "$(awk -v k="$WINDOW_RSS" 'BEGIN { print k / 1024 }')"
printf '  %-18s window on Xvfb   %8.4f s (counter hidden %8.4f s)   %5.2f x CLI   %5.1f x cat\n' \
    realistic-1m "${WINDOW[xvfb]}" "${WINDOW[xvfb-hidden]}" \
    "$(awk -v a="${WINDOW[xvfb]}" -v b="$WINDOW_CLI" 'BEGIN { print a / b }')" \
    "$(awk -v a="${WINDOW[xvfb]}" -v b="${CAT_WALL[realistic-1m]}" 'BEGIN { print a / b }')"

# ---- both layouts, in place and atomic ---------------------------------------------------
# The 1M log exported with --layout log1 and with --layout both (the CLI's default, and what
# --watch does at every change), each in place and with --atomic (the same files under other
# names, each renamed over its old one at the end), and `cat` of it, in the same interleaved
# rounds, so that the host's drift falls on all alike.
EXPORT_KINDS=(log1 both log1-atomic both-atomic)
declare -A EXPORT_OPTIONS=([log1]="--layout log1" [both]="--layout both"
    [log1-atomic]="--atomic --layout log1" [both-atomic]="--atomic --layout both")
declare -A EXPORT_WALLS EXPORT_CPUS EXPORT_WALL EXPORT_MIN EXPORT_CPU EXPORT_RSS EXPORT_EXIT \
    EXPORT_WRITTEN
echo "Both layouts, in place and atomic: realistic-1m, $RUNS rounds"
file=$WORK/realistic-1m.adi
into_page_cache "$file"
export_cats=()
for kind in "${EXPORT_KINDS[@]}"; do
    EXPORT_RSS[$kind]=0
    EXPORT_EXIT[$kind]=0
done
for ((run = 0; run < RUNS; run++)); do
    read -r wall _ _ < <(TIMED_OUT=/dev/null timed cat "$file")
    export_cats+=("$wall")
    for kind in "${EXPORT_KINDS[@]}"; do
        # shellcheck disable=SC2086 # the options are words
        read -r wall rss status cpu < <(timed "$CLI" ${EXPORT_OPTIONS[$kind]} "$file")
        EXPORT_WALLS[$kind]+=" $wall"
        EXPORT_CPUS[$kind]+=" $cpu"
        if ((rss > EXPORT_RSS[$kind])); then EXPORT_RSS[$kind]=$rss; fi
        if ((status != 0)); then EXPORT_EXIT[$kind]=$status; fi
        # The records each layout wrote, as "LOG1 N, LOG2 N".
        EXPORT_WRITTEN[$kind]=$(sed -nE 's/^(LOG[12]): ([0-9]+) records? written.*/\1 \2/p' \
            "$LOGS/last.out" | paste -sd, | sed 's/,/, /g')
    done
done
EXPORT_CAT=$(printf '%s\n' "${export_cats[@]}" | median)
for kind in "${EXPORT_KINDS[@]}"; do
    # shellcheck disable=SC2086 # one figure per word
    EXPORT_WALL[$kind]=$(printf '%s\n' ${EXPORT_WALLS[$kind]} | median)
    # shellcheck disable=SC2086
    EXPORT_MIN[$kind]=$(printf '%s\n' ${EXPORT_WALLS[$kind]} | sort -g | head -1)
    # shellcheck disable=SC2086
    EXPORT_CPU[$kind]=$(printf '%s\n' ${EXPORT_CPUS[$kind]} | median)
    printf '  %-18s %-24s %8.4f s (CPU %7.4f s, %5.2f x log1 in place, %5.1f x cat %.4f s)   %7.1f MB peak   exit %s\n' \
        realistic-1m "${EXPORT_OPTIONS[$kind]}" "${EXPORT_WALL[$kind]}" "${EXPORT_CPU[$kind]}" \
        "$(awk -v a="${EXPORT_WALL[$kind]}" -v b="${EXPORT_WALL[log1]}" 'BEGIN { print (b > 0) ? a / b : 0 }')" \
        "$(awk -v a="${EXPORT_WALL[$kind]}" -v b="$EXPORT_CAT" 'BEGIN { print (b > 0) ? a / b : 0 }')" \
        "$EXPORT_CAT" "$(awk -v k="${EXPORT_RSS[$kind]}" 'BEGIN { print k / 1024 }')" \
        "${EXPORT_EXIT[$kind]}"
done
ATOMIC_WALL=${EXPORT_WALL[log1-atomic]}
ATOMIC_PLAIN=${EXPORT_WALL[log1]}

# ---- micro-benchmarks ---------------------------------------------------------------------
echo "Micro-benchmarks"
"$MICRO" --benchmark_min_time="$MICRO_MIN_TIME" --benchmark_format=csv >"$LOGS/micro.csv" \
    2>"$LOGS/micro.err"

# ---- the watch -----------------------------------------------------------------------------
# adif2trovak-cli --watch at rest sleeps on the system's notifications: over a minute in which
# the log does not change it takes no processor time. Over 1000 exports of the 10k log (each
# started by a change once the one before has printed its line) its peak memory stays within
# 1 MB of that after the first export.
echo "The watch: a minute at rest, then 1000 exports of the 10k log"
read -r WATCH_IDLE WATCH_RSS_FIRST WATCH_RSS_LAST WATCH_EXPORTS < <(bench/watch.sh \
    "$PWD/$CLI" "$WORK/realistic-10k.adi" 60 1000)
printf '  at rest for 60 s: CPU %s s   peak RSS after the first export %.1f MB, after %s more %.1f MB\n' \
    "$WATCH_IDLE" "$(awk -v k="$WATCH_RSS_FIRST" 'BEGIN { print k / 1024 }')" "$WATCH_EXPORTS" \
    "$(awk -v k="$WATCH_RSS_LAST" 'BEGIN { print k / 1024 }')"

# ---- RESULTS.md ---------------------------------------------------------------------------
mb() { awk -v b="$1" 'BEGIN { printf "%.1f", b / 1048576 }'; }
kb_mb() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.1f", a / b; else print "-" }'; }
# The ratio of two walls after taking off the fixed cost of a run.
linear() {
    awk -v a="$1" -v b="$2" -v f="${CLI_WALL[empty]}" \
        'BEGIN { if (b - f > 0) printf "%.1f", (a - f) / (b - f); else print "-" }'
}
met() { if awk "BEGIN { exit !($1) }" 2>/dev/null; then echo "met"; else echo "**not met**"; fi; }

cpu=$(awk -F': ' '/^model name/ { print $2; exit }' /proc/cpuinfo)
memory=$(awk '/^MemTotal/ { printf "%.1f GiB", $2 / 1048576 }' /proc/meminfo)
commit=$(git rev-parse --short HEAD)
git diff --quiet HEAD -- src bench CMakeLists.txt || commit="$commit with uncommitted changes"

{
    echo "# Benchmark results"
    echo
    echo "Written by \`bench/run.sh\` on $(date -u '+%Y-%m-%d %H:%M UTC'), at commit $commit."
    echo "Re-run it after every change that may touch speed or memory; the figures below are"
    echo "those of the last run."
    echo
    echo "## Machine"
    echo
    echo "| | |"
    echo "|---|---|"
    echo "| processors (nproc) | $(nproc) |"
    echo "| CPU | $cpu |"
    echo "| memory | $memory |"
    echo "| kernel | $(uname -sr) |"
    echo "| compiler | $(c++ --version | head -1) |"
    echo "| load average at the start of the timing | $LOAD |"
    echo "| build | Release (\`$BUILD/\`) |"
    echo
    echo "## Whole conversion"
    echo
    echo "\`$CLI --layout log1 $WORK/FILE\` against \`cat FILE > /dev/null\`, both on the"
    echo "same file in the page cache (as a read from disk leaves it), $RUNS runs each ($((3 * RUNS)) for files below 50 MB),"
    echo "interleaved. Wall: median (and fastest run), from the monotonic clock around the fork and"
    echo "the wait of the command (\`bench/run_timed\`, which starts no other process). Peak RSS: the largest"
    echo "of the runs, from wait4. CPU: user and system time from wait4, median. Records: generated"
    echo "(ending in \"<EOR>\") / written by the CLI."
    echo "Largest record: the longest text from one record end to the next (the bound of the"
    echo "hostile shapes). Messages: lines the CLI wrote to standard error."
    echo
    echo "| input | size (MB) | records gen./written | largest record (bytes) | cat (s) | CLI (s) | CLI fastest (s) | CLI / cat | CLI CPU (s) | CLI peak RSS (MB) | exit | messages | outcome |"
    echo "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---|"
    for input in "${INPUTS[@]}"; do
        read -r name _ <<<"$input"
        echo "| $name | $(mb "${SIZE[$name]}") | ${RECORDS[$name]} / ${WRITTEN[$name]:--} | ${LARGEST[$name]} | ${CAT_WALL[$name]} | ${CLI_WALL[$name]} | ${CLI_MIN[$name]} | $(ratio "${CLI_WALL[$name]}" "${CAT_WALL[$name]}") | ${CLI_CPU[$name]} | $(kb_mb "${CLI_RSS[$name]}") | ${CLI_EXIT[$name]} | ${MESSAGES[$name]} | ${OUTCOME[$name]} |"
    done
    echo
    echo "## Targets"
    echo
    echo "MB here is MiB (1 048 576 bytes). \"Linear\": the full size takes 10 times the time of"
    echo "the tenth (or of 100k contacts) within 20 %, i.e. a ratio of 8 to 12, after taking off"
    echo "the fixed cost of a run (the CLI on the header alone: ${CLI_WALL[empty]} s). \"Flat\": the"
    echo "peak RSS of the full size is at most 1 MB above that of the tenth (checked where the"
    echo "largest record does not grow with the input). For the hostile shapes, linear means no"
    echo "faster growth than the input: a ratio of at most 12 (a smaller one means the fixed costs"
    echo "weigh more on the tenth). For the realistic logs the fixed cost is that of a run with"
    echo "records: besides start and folder preparation it holds the thread start, the last batches"
    echo "and the final writing of the bucket files, which the header alone has not; it is the wall"
    echo "at no records on the line through the 10k and 100k runs, so a run whose time is a fixed"
    echo "cost plus a constant cost per record gives exactly 10. Hostile bound: peak RSS at most twice the"
    echo "largest record plus 16 MB. Small hostile files: they end (no crash, no hang: exit status"
    echo "0 or 1) within 1 s and within the hostile bound; whether the messages and files are the"
    echo "specified ones is for the tests to show."
    echo
    echo "| issue | target | figure | |"
    echo "|---|---|---|---|"
    t=${CLI_WALL[realistic-1m]}
    r=${CLI_RSS[realistic-1m]}
    echo "| 5 | 1 000 000 contacts: wall at most 0.5 s | $t s | $(met "$t <= 0.5") |"
    echo "| 5 | 1 000 000 contacts: peak RSS at most 16 MB | $(kb_mb "$r") MB | $(met "$r <= 16384") |"
    c=${CLI_CPU[realistic-1m]}
    echo "| 14 | 1 000 000 contacts: wall at most 0.20 s | $t s ($(ratio "$t" "${CAT_WALL[realistic-1m]}") x cat) | $(met "$t <= 0.20") |"
    echo "| 14 | 1 000 000 contacts: CPU at most 0.40 s | $c s | $(met "$c <= 0.40") |"
    w=${WINDOW[xvfb]:-}
    if [ -n "$w" ]; then
        tw=$WINDOW_CLI
        echo "| 14, 35 | 1 000 000 contacts through the window on Xvfb: wall within 1.2 x the CLI's (the faster CLI median: $tw s) | $w s: $(awk -v a="$w" -v b="$tw" 'BEGIN { printf "%.2f", a / b }') x CLI, $(ratio "$w" "${CAT_WALL[realistic-1m]}") x cat | $(met "$w <= 1.2 * $tw") |"
    fi
    echo "| 23 | 1 000 000 contacts with --atomic: wall within 1.1 x the plain export's (same rounds: $ATOMIC_PLAIN s) | $ATOMIC_WALL s: $(awk -v a="$ATOMIC_WALL" -v b="$ATOMIC_PLAIN" 'BEGIN { printf "%.2f", a / b }') x | $(met "$ATOMIC_WALL <= 1.1 * $ATOMIC_PLAIN") |"
    # Both layouts and the atomic export, from the same rounds (the section below).
    w=${EXPORT_WALL[log1]}
    c=${EXPORT_CPU[log1]}
    echo "| 35 | 1 000 000 contacts, one layout in place: toward 0.1 s wall and 0.2 s CPU (informational) | $w s wall, $c s CPU ($(ratio "$w" "$EXPORT_CAT") x cat) | informational: $(awk -v w="$w" -v c="$c" 'BEGIN { print (w <= 0.1 && c <= 0.2) ? "reached" : "not yet" }') |"
    n=${RECORDS[realistic-1m]}
    for mode in "" -atomic; do
        one=${EXPORT_WALL[log1$mode]}
        two=${EXPORT_WALL[both$mode]}
        how="in place"
        if [ -n "$mode" ]; then how="with --atomic"; fi
        echo "| 35 | 1 000 000 contacts, both layouts $how: wall at most 1.5 x one layout's (same rounds: $one s), all records in each layout | $two s: $(awk -v a="$two" -v b="$one" 'BEGIN { printf "%.2f", a / b }') x; ${EXPORT_WRITTEN[both$mode]:-nothing written}, exit ${EXPORT_EXIT[both$mode]} | $(met "$two <= 1.5 * $one && ${EXPORT_EXIT[both$mode]} == 0 && \"${EXPORT_WRITTEN[both$mode]}\" == \"LOG1 $n, LOG2 $n\"") |"
    done
    most=0
    figures=
    for kind in "${EXPORT_KINDS[@]}"; do
        if ((EXPORT_RSS[$kind] > most)); then most=${EXPORT_RSS[$kind]}; fi
        figures+="${figures:+, }$kind $(kb_mb "${EXPORT_RSS[$kind]}")"
    done
    echo "| 35 | 1 000 000 contacts, one layout and both, in place and atomic: peak RSS at most 16 MB | $(kb_mb "$most") MB ($figures) | $(met "$most <= 16384") |"
    t10=${CLI_WALL[realistic-10k]}
    t100=${CLI_WALL[realistic-100k]}
    # The fixed cost of a run with records: the wall at no records on the line through the 10k
    # and 100k runs.
    fixed=$(awk -v a="$t10" -v b="$t100" 'BEGIN { printf "%.4f", (10 * a - b) / 9 }')
    lin=$(awk -v a="$t" -v b="$t100" -v f="$fixed" \
        'BEGIN { if (b - f > 0) printf "%.1f", (a - f) / (b - f); else print "-" }')
    echo "| 5 | linear: 1M / 100k wall in 8 to 12, after the fixed cost of a run with records ($fixed s) | $lin (raw $(ratio "$t" "$t100"); after the header-alone run $(linear "$t" "$t100")) | $(met "$lin >= 8 && $lin <= 12") |"
    r0=${CLI_RSS[realistic-100k]}
    echo "| 5 | flat: peak RSS 1M vs 100k | $(kb_mb "$r") vs $(kb_mb "$r0") MB | $(met "$r <= $r0 + 1024") |"
    for name in oneline onelinebody noeor bigvalue maxfields; do
        t=${CLI_WALL[$name]}
        t0=${CLI_WALL[$name-tenth]}
        r=${CLI_RSS[$name]}
        r0=${CLI_RSS[$name-tenth]}
        bound=$(awk -v l="${LARGEST[$name]}" 'BEGIN { printf "%d", (2 * l + 16777216) / 1024 }')
        lin=$(linear "$t" "$t0")
        echo "| 5, 6 | $name: linear (full / tenth wall at most 12) | $t / $t0 s: $lin | $(met "$lin <= 12 && ${CLI_EXIT[$name]} != 124") |"
        echo "| 5, 6 | $name: peak RSS within the hostile bound | $(kb_mb "$r") MB (bound $(kb_mb "$bound") MB) | $(met "$r <= $bound") |"
        if ((LARGEST[$name] <= 2 * LARGEST[$name-tenth])); then
            echo "| 5, 6 | $name: flat (peak RSS full vs tenth) | $(kb_mb "$r") vs $(kb_mb "$r0") MB | $(met "$r <= $r0 + 1024") |"
        fi
    done
    # The hostile shapes at N and 4N: many lines without <EOR>, one endless line without it, a
    # record of many megabytes over many lines, and <EOH> on the last line after many lines.
    for name in noeor endless bigrecord eohlast; do
        t=${CLI_WALL[$name]}
        t0=${CLI_WALL[$name-quarter]}
        c=${CLI_CPU[$name]}
        c0=${CLI_CPU[$name-quarter]}
        lin=$(linear "$t" "$t0")
        echo "| 5, 6 | $name: linear at N and 4N (4N / N wall at most 4.8) | $t / $t0 s (CPU $c / $c0 s): $lin | $(met "$lin <= 4.8 && ${CLI_EXIT[$name]} != 124") |"
    done
    echo "| --watch | at rest: CPU over 60 s without a change 0.00 s | $WATCH_IDLE s | $(met "$WATCH_IDLE == 0") |"
    echo "| --watch | flat: peak RSS after $WATCH_EXPORTS exports of the 10k log within 1 MB of that after the first | $(kb_mb "$WATCH_RSS_LAST") vs $(kb_mb "$WATCH_RSS_FIRST") MB | $(met "$WATCH_RSS_LAST <= $WATCH_RSS_FIRST + 1024") |"
    for name in "${SMALL_HOSTILE[@]}"; do
        t=${CLI_WALL[$name]}
        r=${CLI_RSS[$name]}
        e=${CLI_EXIT[$name]}
        bound=$(awk -v l="${LARGEST[$name]}" 'BEGIN { printf "%d", (2 * l + 16777216) / 1024 }')
        echo "| 6 | $name: ends within 1 s and the hostile bound | $t s, $(kb_mb "$r") MB, exit $e | $(met "$t <= 1 && $r <= $bound && ($e == 0 || $e == 1)") |"
    done
    echo
    echo "## Both layouts, in place and atomic"
    echo
    echo "\`$CLI OPTIONS $WORK/realistic-1m.adi\` and \`cat\` of it, $RUNS rounds, each round one run"
    echo "of each in the order below (the host's drift falls on all alike). --layout both is the"
    echo "CLI's default and what --watch does at every change; --atomic writes the same files under"
    echo "other names and renames each over its old one at the end. Wall: median (and fastest run);"
    echo "CPU: user and system time, median; peak RSS: the largest of the runs. Records written: from"
    echo "the summary line of each layout (of the last run)."
    echo
    echo "| export | options | wall (s) | fastest (s) | CPU (s) | peak RSS (MB) | / one layout in place | / cat | records written | exit |"
    echo "|---|---|---:|---:|---:|---:|---:|---:|---|---:|"
    echo "| cat | | $EXPORT_CAT | $(printf '%s\n' "${export_cats[@]}" | sort -g | head -1) | | | | 1.0 | | |"
    for kind in "${EXPORT_KINDS[@]}"; do
        w=${EXPORT_WALL[$kind]}
        echo "| $kind | \`${EXPORT_OPTIONS[$kind]}\` | $w | ${EXPORT_MIN[$kind]} | ${EXPORT_CPU[$kind]} | $(kb_mb "${EXPORT_RSS[$kind]}") | $(awk -v a="$w" -v b="${EXPORT_WALL[log1]}" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }') | $(ratio "$w" "$EXPORT_CAT") | ${EXPORT_WRITTEN[$kind]:--} | ${EXPORT_EXIT[$kind]} |"
    done
    echo
    echo "## The window"
    echo
    if [ -n "${WINDOW[xvfb]:-}" ]; then
        echo "Form1 (\`$WINDOW\`): the file name typed, Return pressed on Command1 (LOG1),"
        echo "message boxes answered at once; the time from the key press until the end box comes"
        echo "up, median of $RUNS runs. Offscreen a repaint costs nothing; on a virtual X server"
        echo "(Xvfb, platform xcb) each immediate repaint of the counter is a paint sent to the"
        echo "display, as on a desktop. With the counter hidden its repaints cost nothing, so the"
        echo "difference is their cost. Ratios: to the CLI on the same log, the faster of its median"
        echo "above and its median in the window's rounds (the host drifts from one minute to the"
        echo "next), and to \`cat\`."
        echo
        echo "| input | platform | window (s) | counter hidden (s) | the counter's repaints (s) | window / CLI | window / cat | CLI above / in these rounds (s) | window peak RSS (MB) |"
        echo "|---|---|---:|---:|---:|---:|---:|---:|---:|"
        for platform in offscreen xvfb; do
            w=${WINDOW[$platform]}
            h=${WINDOW[$platform-hidden]}
            rss=-
            if [ "$platform" = offscreen ]; then rss=$(kb_mb "$WINDOW_RSS"); fi
            echo "| realistic-1m | $platform | $w | $h | $(awk -v w="$w" -v h="$h" 'BEGIN { printf "%.3f", w - h }') | $(awk -v a="$w" -v b="$WINDOW_CLI" 'BEGIN { printf "%.2f", a / b }') | $(ratio "$w" "${CAT_WALL[realistic-1m]}") | ${CLI_WALL[realistic-1m]} / ${WINDOW[cli]} | $rss |"
        done
    fi
    echo
    echo "## Micro-benchmarks"
    echo
    echo "\`$MICRO --benchmark_min_time=$MICRO_MIN_TIME\` (Google Benchmark). Argument 0:"
    echo "realistic records; 1: all 54 tags at full width. Time per record is CPU time. Stages"
    echo "that change the record in place start each record from a saved copy: subtract"
    echo "RecordCopy from Normalise for the stage alone."
    echo
    echo "| benchmark | records | ns / record | records / s | MB / s |"
    echo "|---|---|---:|---:|---:|"
    awk -F, 'NR > 1 && $1 != "" {
        gsub(/"/, "", $1); gsub(/"/, "", $8)
        printf "| %s | %s | %.0f | %.2fM | %.0f |\n", $1, $8, $4, $7 / 1e6, $6 / 1048576
    }' "$LOGS/micro.csv"
} >"$RESULTS"

echo "Wrote $RESULTS"
