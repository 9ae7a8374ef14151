#!/usr/bin/env bash
# The watch (adif2trovak-cli --watch) at rest and over many exports: its processor time while
# it waits IDLE seconds for a change that does not come, and its peak memory after the first
# export and after EXPORTS more, each one started by a change of the log (its time of writing,
# as `touch` sets it) once the one before has printed its line.
#
#   bench/watch.sh CLI LOG [IDLE [EXPORTS]]    (defaults: 60 s, 1000 exports)
#
# Copies LOG into a folder of its own beside it and watches the copy with the LOG1 layout and
# a settle time of 0. Prints one line: "idle_cpu_s rss_first_kb rss_last_kb exports", the
# processor time (user and system, from /proc) and the peak resident memory (VmHWM). Linux
# only. bench/run.sh runs it on its 10k log.
set -euo pipefail

CLI=$1
LOG=$2
IDLE=${3:-60}
EXPORTS=${4:-1000}

work=$(dirname "$LOG")/watch
rm -rf "$work"
mkdir -p "$work"
cp "$LOG" "$work/log.adi"
cd "$work"

coproc WATCH { exec "$CLI" -q --watch --settle 0 --layout log1 log.adi 2>watch.err; }
pid=$WATCH_PID
stop() { kill -TERM "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; }
trap stop EXIT

# One line per export; a minute without one is a failure.
next_line() {
    local line
    if ! read -r -t 60 line <&"${WATCH[0]}"; then
        echo "watch.sh: no line from the watch; its messages:" >&2
        cat watch.err >&2
        exit 1
    fi
}
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$pid/stat"; }
peak_kb() { awk '/^VmHWM:/ { print $2 }' "/proc/$pid/status"; }

next_line # the first export
rss_first=$(peak_kb)
ticks_before=$(cpu_ticks)
sleep "$IDLE"
ticks_after=$(cpu_ticks)
for ((n = 0; n < EXPORTS; n++)); do
    touch log.adi
    next_line
done
rss_last=$(peak_kb)
idle=$(awk -v t=$((ticks_after - ticks_before)) -v hz="$(getconf CLK_TCK)" \
    'BEGIN { printf "%.2f", t / hz }')
echo "$idle $rss_first $rss_last $EXPORTS"
