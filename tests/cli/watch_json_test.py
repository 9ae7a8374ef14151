#!/usr/bin/env python3
"""The watch's summary in JSON: every line a JSON object, whatever the watch found.

Starts the command-line program watching a small log with --summary json, plays its logger
(a record added, a record caught half written, then finished), stops the program with SIGTERM
and parses every line it printed: the first export's, each later export's (with its time and
seconds) and the line of the look that found the log being written (not-exported).

Exit status: 0 passed, 1 failed.
"""

import argparse
import json
import os
import select
import shutil
import signal
import subprocess
import sys

HEADER = "<ADIF_VER:5>3.1.4<EOH>\r\n"


def record(call):
    return (f"<CALL:{len(call)}>{call}<QSO_DATE:8>20240101<TIME_ON:4>1200<BAND:3>20M"
            "<MODE:3>SSB<EOR>\r\n")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cli", required=True)
    parser.add_argument("--work", required=True)
    args = parser.parse_args()
    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(args.work)
    log = os.path.join(args.work, "log.adi")
    with open(log, "w", newline="") as file:
        file.write(HEADER + record("QQ1AA"))

    program = subprocess.Popen(
        [os.path.abspath(args.cli), "--watch", "--settle", "0.2", "--summary", "json", "--layout", "log2",
         "-q", "log.adi"],
        cwd=args.work, stdout=subprocess.PIPE, stderr=subprocess.PIPE, bufsize=0)
    lines = []
    failures = []

    def next_line():
        ready, _, _ = select.select([program.stdout], [], [], 30)
        if not ready:
            failures.append("no line came within 30 s")
            return {}
        text = program.stdout.readline().decode("utf-8")
        lines.append(text)
        try:
            return json.loads(text)
        except json.JSONDecodeError as error:
            failures.append(f"not JSON ({error}): {text!r}")
            return {}

    def expect(line, **fields):
        for key, value in fields.items():
            if line.get(key) != value:
                failures.append(f"{key} is {line.get(key)!r}, expected {value!r}: {line}")

    def append(text):
        with open(log, "a", newline="") as file:
            file.write(text)

    try:
        expect(next_line(), input="log.adi", layout="log2", status="completed", records=1)
        append(record("QQ2BB"))
        line = next_line()
        expect(line, status="completed", records=2, bucketFiles=1, recordErrors={})
        if not isinstance(line.get("seconds"), float) or len(line.get("time", "")) != 19:
            failures.append(f"an export of the watch without its time and seconds: {line}")
        half = record("QQ3CC")
        append(half[:20])
        line = next_line()
        expect(line, input="log.adi", status="not-exported")
        if "inside a record" not in line.get("reason", ""):
            failures.append(f"a look at a half-written log without its reason: {line}")
        append(half[20:])
        expect(next_line(), status="completed", records=3)
    finally:
        program.send_signal(signal.SIGTERM)
        out, err = program.communicate(timeout=30)
    for text in out.decode("utf-8").splitlines(keepends=True):
        lines.append(text)
        try:
            json.loads(text)
        except json.JSONDecodeError as error:
            failures.append(f"not JSON ({error}): {text!r}")
    if program.returncode != 0:
        failures.append(f"status {program.returncode}: {err.decode('utf-8', 'replace')}")
    for failure in failures:
        print("FAIL:", failure, file=sys.stderr)
    print("".join(lines), end="")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
