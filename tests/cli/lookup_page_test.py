#!/usr/bin/env python3
"""The lookup page in a real browser.

Converts a small log with the command-line program (which writes the page beside the bucket
files), serves the app folders on 127.0.0.1 and loads the page in headless Chromium with a call
in its address; the rows the page shows are read from the DOM that Chromium dumps. The same
bucket files are served a second time under /broken/, where every bucket file answers 503.

Exit status: 0 passed, 1 failed, 77 skipped (Chromium is not installed).
"""

import argparse
import html.parser
import http.server
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import urllib.parse

SKIPPED = 77

# The rows of the sample log (tests/data/lookup_page.adi) in the order of its bucket files.
QQ7ZZZ = ["03/01/24", "QQ7ZZZ", "14", "FT8", "-10", "-12", "Y", ""]
SV8_QQ7ZZZ = ["04/01/24", "SV8/QQ7ZZZ", "14", "SSB", "59", "57", "Y", "QQ1AA"]
QQ7ZZZ_P = ["05/01/24", "QQ7ZZZ/P", "7", "CW", "579", "599", "N", ""]
# Its first character is the byte 0xC4 in the log: "Ä" in Windows-1252. Its QSL route looks
# like markup and must show as text.
A_UMLAUT_Q1AB = ["07/01/24", "\u00c4Q1AB", "28", "USB", "59", "59", "R", "<I>QQ1</I>"]

HEADINGS = ["Date", "Call", "Band", "Mode", "RST sent", "RST rcvd", "QSL sent", "QSL via"]
HEADINGS_WITH_TIME = HEADINGS[:1] + ["Time"] + HEADINGS[1:]


def with_time(row, time):
    return row[:1] + [time] + row[1:]


# name, page below the served folder, query, state of the status line, words it must hold,
# headings, rows.
CASES = [
    ("single_call_of_a_portable_call", "plain/www/index.html", "call=sv8/qq7zzz", "found",
     "3 contacts with QQ7ZZZ", HEADINGS, [QQ7ZZZ, SV8_QQ7ZZZ, QQ7ZZZ_P]),
    ("call_as_logged", "plain/www/index.html", "call=QQ7ZZZ&log=2", "found",
     "1 contact with QQ7ZZZ", HEADINGS, [QQ7ZZZ]),
    ("portable_call_as_logged", "plain/www/index.html", "call=QQ7ZZZ%2FP&log=2", "found",
     "1 contact with QQ7ZZZ/P", HEADINGS, [QQ7ZZZ_P]),
    ("first_character_beyond_ascii", "plain/www/index.html", "call=%C3%84q1ab", "found",
     "1 contact with \u00c4Q1AB", HEADINGS, [A_UMLAUT_Q1AB]),
    ("not_in_a_bucket_file_that_exists", "plain/www/index.html", "call=QQ1XYZ", "absent",
     "QQ1XYZ is not in the log.", HEADINGS, []),
    ("no_bucket_file_for_its_character", "plain/www/index.html", "call=ZZ9ZZ", "absent",
     "ZZ9ZZ is not in the log.", HEADINGS, []),
    ("character_outside_windows_1252", "plain/www/index.html", "call=%CE%A9Q1", "absent",
     "\u03a9Q1 is not in the log.", HEADINGS, []),
    ("bucket_file_cannot_be_loaded", "broken/www/index.html", "call=QQ7ZZZ", "failed",
     "log1/Q.txt could not be loaded", HEADINGS, []),
    ("times_shown_and_log2_alone", "times/www/lookup.html", "call=QQ7ZZZ", "found",
     "1 contact with QQ7ZZZ", HEADINGS_WITH_TIME, [with_time(QQ7ZZZ, "07:12")]),
]


class PageReader(html.parser.HTMLParser):
    """What the page shows: the status line, the table's headings and rows, the log choice."""

    def __init__(self):
        super().__init__()
        self.state = None
        self.status = ""
        self.headings = []
        self.rows = []
        self.choice_hidden = None
        self.markup_in_rows = []
        self._open = []  # element names from the root
        self._in_status = False

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        if tag == "p" and attrs.get("id") == "status":
            self.state = attrs.get("data-state")
            self._in_status = True
        if tag == "fieldset" and attrs.get("id") == "logs":
            self.choice_hidden = "hidden" in attrs
        if "tbody" in self._open:
            if tag == "tr":
                self.rows.append([])
            elif tag == "td":
                self.rows[-1].append("")
            else:
                self.markup_in_rows.append(tag)
        if tag == "th":
            self.headings.append("")
        if tag not in ("input", "meta", "br"):
            self._open.append(tag)

    def handle_endtag(self, tag):
        if tag == "p":
            self._in_status = False
        if tag in self._open:
            del self._open[len(self._open) - 1 - self._open[::-1].index(tag):]

    def handle_data(self, data):
        if self._in_status:
            self.status += data
        elif self._open and self._open[-1] == "th":
            self.headings[-1] += data
        elif self._open and self._open[-1] == "td" and "tbody" in self._open:
            self.rows[-1][-1] += data


class Handler(http.server.SimpleHTTPRequestHandler):
    """Serves the app folders; below /broken/ the pages of /plain/, whose bucket files fail."""

    def do_GET(self):
        path = urllib.parse.urlsplit(self.path).path
        if path.startswith("/broken/"):
            if path.endswith(".txt"):
                self.send_error(503)
                return
            self.path = "/plain/" + self.path[len("/broken/"):]
        super().do_GET()

    def log_message(self, format, *args):
        pass


def convert(cli, log, folder, options):
    os.makedirs(folder)
    shutil.copy(log, folder)
    command = [cli, "-q", *options, os.path.join(folder, os.path.basename(log))]
    result = subprocess.run(command, capture_output=True, text=True)
    if result.returncode != 0:
        sys.exit(f"{' '.join(command)} failed ({result.returncode}):\n{result.stderr}")


def dump_dom(chromium, profile, url):
    command = [chromium, "--headless", "--disable-gpu", "--no-sandbox", "--no-first-run",
               f"--user-data-dir={profile}", "--virtual-time-budget=10000", "--dump-dom", url]
    result = subprocess.run(command, capture_output=True, text=True, timeout=120)
    if result.returncode != 0:
        raise RuntimeError(f"chromium failed ({result.returncode}):\n{result.stderr}")
    return result.stdout


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--cli", required=True, help="the adif2trovak-cli program")
    parser.add_argument("--log", required=True, help="the sample log")
    parser.add_argument("--work", required=True, help="a folder to work in (emptied first)")
    args = parser.parse_args()

    chromium = shutil.which("chromium")
    if chromium is None:
        print("SKIPPED: chromium is not installed (scripts/setup.sh installs it)")
        return SKIPPED

    shutil.rmtree(args.work, ignore_errors=True)
    convert(args.cli, args.log, os.path.join(args.work, "plain"), ["--page"])
    convert(args.cli, args.log, os.path.join(args.work, "times"),
            ["--layout", "log2", "--page=lookup.html", "--page-times"])

    handler = lambda *a, **k: Handler(*a, directory=args.work, **k)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    base = f"http://127.0.0.1:{server.server_address[1]}/"

    failures = []
    with tempfile.TemporaryDirectory() as profile:
        for name, page, query, state, words, headings, rows in CASES:
            dom = dump_dom(chromium, profile, f"{base}{page}?{query}")
            shown = PageReader()
            shown.feed(dom)
            problems = []
            if shown.state != state:
                problems.append(f"state {shown.state!r}, expected {state!r}")
            if words not in shown.status:
                problems.append(f"status {shown.status!r} does not say {words!r}")
            if shown.headings != headings:
                problems.append(f"headings {shown.headings}, expected {headings}")
            if shown.rows != rows:
                problems.append(f"rows {shown.rows}, expected {rows}")
            if shown.markup_in_rows:
                problems.append(f"markup inside the rows: {shown.markup_in_rows}")
            # The choice between the logs is offered only where both were written.
            if shown.choice_hidden != page.startswith("times/"):
                problems.append(f"log choice hidden: {shown.choice_hidden}")
            print(f"{'ok' if not problems else 'FAILED'}  {name}: {shown.status}")
            for problem in problems:
                failures.append(f"{name}: {problem}")
    server.shutdown()

    for failure in failures:
        print(failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
