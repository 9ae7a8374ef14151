// The lookup page in a real browser.
//
// Converts a small log with the command-line program (which writes the page beside the bucket
// files), serves the folders with `python3 -m http.server` on 127.0.0.1 and drives headless
// Chromium through the DevTools protocol: a table of lookups by address, the keyboard, Back, an
// accessibility audit in light and dark, and the time and memory of a lookup in a bucket file
// of 160,175 lines (reported, not judged).
//
// Usage: node lookup_page_test.mjs --cli PROGRAM --log ADIF --work FOLDER --modules FOLDER
// Exit status: 0 passed, 1 failed, 77 skipped (Chromium is not installed).

import { execFileSync, spawn } from "node:child_process";
import fs from "node:fs";
import { createRequire } from "node:module";
import path from "node:path";
import { parseArgs } from "node:util";

const SKIPPED = 77;
const { values: args } = parseArgs({
  options: {
    cli: { type: "string" },
    log: { type: "string" },
    work: { type: "string" },
    modules: { type: "string" },
  },
});
const require = createRequire(path.join(path.resolve(args.modules), "package.json"));
const puppeteer = require("puppeteer-core");
const axeSource = fs.readFileSync(require.resolve("axe-core/axe.min.js"), "utf8");

const chromium = ["/usr/bin/chromium", "/usr/bin/chromium-browser"].find((file) => fs.existsSync(file));
if (chromium === undefined) {
  console.log("SKIPPED: chromium is not installed (scripts/setup.sh installs it)");
  process.exit(SKIPPED);
}

const work = path.resolve(args.work);
fs.rmSync(work, { recursive: true, force: true });

function convert(folder, options, log = args.log) {
  fs.mkdirSync(path.join(work, folder), { recursive: true });
  const copy = path.join(work, folder, path.basename(log));
  fs.copyFileSync(log, copy);
  execFileSync(args.cli, ["-q", ...options, copy], { stdio: ["ignore", "ignore", "inherit"] });
  return path.join(work, folder, "www");
}

// The manifest of a layout folder whose bucket files the test has made, as an export writes it.
function writeManifest(folder) {
  const buckets = fs.readdirSync(folder).filter((name) => name.endsWith(".txt")).sort();
  const contacts = buckets.reduce((sum, name) =>
    sum + fs.readFileSync(path.join(folder, name), "latin1").split("\r\n").length - 1, 0);
  fs.writeFileSync(path.join(folder, "manifest.json"), JSON.stringify({
    format: 1, layout: path.basename(folder).toUpperCase(), contacts,
    updated: "2026-12-14T15:04:05Z", buckets,
  }));
}

const plain = convert("plain", ["--page"]);
const times = convert("times", ["--layout", "log2", "--page=lookup.html", "--page-times"]);
// A log folder not (yet) uploaded, and a bucket file that its manifest names but is missing.
fs.cpSync(plain, path.join(work, "nolog", "www"), { recursive: true });
fs.rmSync(path.join(work, "nolog", "www", "log1"), { recursive: true });
fs.cpSync(plain, path.join(work, "nobucket", "www"), { recursive: true });
fs.rmSync(path.join(work, "nobucket", "www", "log1", "Q.txt"));

// A bucket file with lines of no layout between the lines of the log (one with a line feed in a
// value, which is no line end): only the lines of the log are read, each whole.
{
  const www = path.join(work, "junk", "www");
  fs.cpSync(plain, www, { recursive: true });
  const line = (date, call, via) =>
    `${date} 07:12 14    FT8   -12 -10 Y  ${call.padEnd(10)}${call.padEnd(12)} ${via.padEnd(10)}\r\n`;
  fs.writeFileSync(path.join(www, "log1", "Q.txt"), ["X\r\n", line("03/01/24", "QQ7ZZZ", "A\nB"),
    "\r\n", "too short\r\n", line("04/01/24", "QQ7ZZZ", ""), line("05/01/24", "QQ7ZZZA", "")].join(""), "latin1");
}

// A bucket file of 160,175 lines (11.7 MB), four of them with QQ7ZZZ.
function bigBucket() {
  const www = path.join(work, "big", "www");
  fs.cpSync(plain, www, { recursive: true });
  let seed = 7;
  const random = (n) => {
    seed = (seed * 1103515245 + 12345) % 2147483648;
    return seed % n;
  };
  const letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  const bands = ["1.8", "3.5", "7", "10", "14", "18", "21", "24", "28", "50"];
  const modes = ["CW", "SSB", "FT8", "RTTY", "FT4"];
  const two = (n) => String(n).padStart(2, "0");
  const lines = [];
  for (let i = 0; i < 160175; ++i) {
    let call = "Q";
    for (let k = 3 + random(4); k > 0; --k) {
      call += letters[random(letters.length)];
    }
    if (i % 40000 === 0) {
      call = "QQ7ZZZ";
    }
    lines.push(`${two(1 + random(28))}/${two(1 + random(12))}/24 ${two(random(24))}:${two(random(60))} ` +
      `${bands[random(bands.length)].padEnd(5)} ${modes[random(modes.length)].padEnd(5)} 599 599 Y  ` +
      `${call.padEnd(10)}${call.padEnd(12)} ${"".padEnd(10)}\r\n`);
  }
  fs.writeFileSync(path.join(www, "log1", "Q.txt"), lines.join(""), "latin1");
  writeManifest(path.join(www, "log1"));
}
bigBucket();

// The server: python's, on a free port of 127.0.0.1, serving the work folder.
const server = spawn("python3", ["-u", "-m", "http.server", "--bind", "127.0.0.1",
                                 "--directory", work, "0"], { stdio: ["ignore", "pipe", "ignore"] });
// The server ends with the test, also when a step of it throws.
process.on("exit", () => server.kill());
const port = await new Promise((resolve, reject) => {
  let said = "";
  server.stdout.on("data", (data) => {
    said += data;
    const found = /port (\d+)/.exec(said);
    if (found) {
      resolve(Number(found[1]));
    }
  });
  server.on("exit", () => reject(new Error("the web server ended")));
});
const base = `http://127.0.0.1:${port}/`;

const browser = await puppeteer.launch({
  executablePath: chromium,
  headless: true,
  args: ["--no-sandbox", "--disable-gpu", "--no-first-run"],
});

const failures = [];
function check(name, problems) {
  console.log(`${problems.length === 0 ? "ok" : "FAILED"}  ${name}`);
  for (const problem of problems) {
    console.log(`    ${problem}`);
    failures.push(`${name}: ${problem}`);
  }
}

// A fresh tab that records its requests, dialogs and script errors.
async function newTab({ width = 1280, height = 800, dark = false } = {}) {
  const tab = await browser.newPage();
  await tab.setViewport({ width, height });
  await tab.emulateMediaFeatures([{ name: "prefers-color-scheme", value: dark ? "dark" : "light" }]);
  tab.requests = [];
  tab.problems = [];
  tab.on("request", (request) => tab.requests.push(request.url()));
  tab.on("dialog", async (dialog) => {
    tab.problems.push(`a dialog opened: ${dialog.message()}`);
    await dialog.dismiss();
  });
  tab.on("pageerror", (error) => tab.problems.push(`script error: ${error.message}`));
  return tab;
}

// What the page shows once a lookup has ended.
async function settled(tab) {
  await tab.waitForFunction(() => {
    const heading = document.getElementById("heading");
    return heading.dataset.state !== undefined && heading.dataset.state !== "loading";
  }, { timeout: 30000 });
  return tab.evaluate(() => {
    const text = (id) => document.getElementById(id).textContent;
    const shown = (id) => !document.getElementById(id).hidden;
    return {
      state: document.getElementById("heading").dataset.state,
      heading: text("heading"),
      detail: text("detail"),
      headings: [...document.querySelectorAll("#contacts thead th")].map((th) => th.textContent),
      rows: [...document.querySelectorAll("#contacts tbody tr")]
        .map((tr) => [...tr.cells].map((td) => td.textContent)),
      slots: [...document.querySelectorAll("#grid td[data-worked=yes]")]
        .map((td) => `${td.dataset.band} ${td.dataset.mode} (${td.title})`),
      gridShown: shown("slots"),
      helpShown: shown("help"),
      qslShown: shown("qsl"),
      choiceHidden: document.getElementById("logs").hidden,
      box: document.getElementById("call").value,
      updated: shown("updated") ? text("updated") : "",
      title: document.title,
      markupInRows: document.querySelectorAll("#contacts td *, #heading *, #detail *").length,
      widest: document.documentElement.scrollWidth,
    };
  });
}

// The rows of the sample log (tests/data/lookup_page.adi).
const QQ7ZZZ = ["2024-01-03", "QQ7ZZZ", "20 m", "FT8", "-10", "-12", "Yes", ""];
const SV8_QQ7ZZZ = ["2024-01-04", "SV8/QQ7ZZZ", "20 m", "SSB", "59", "57", "Yes", "QQ1AA"];
const QQ7ZZZ_P = ["2024-01-05", "QQ7ZZZ/P", "40 m", "CW", "579", "599", "No", ""];
// Its first character is the byte 0xC4 in the log: "\u00c4" in Windows-1252. Its QSL route looks
// like markup and must show as text.
const A_UMLAUT_Q1AB = ["2024-01-07", "\u00c4Q1AB", "10 m", "USB", "59", "59", "Requested", "<I>QQ1</I>"];
// Logged with a small a umlaut (0xE4), which the log keeps as it was.
const SMALL_A_UMLAUT_B1CD = ["1999-02-08", "\u00e4B1CD", "80 m", "CW", "599", "599", "No", ""];
const HEADINGS = ["Date", "Call", "Band", "Mode", "RST sent", "RST rcvd", "QSL sent", "QSL via"];
const HEADINGS_WITH_TIME = ["Date", "Time (UTC)", ...HEADINGS.slice(1)];
const withTime = (row, time) => [row[0], time, ...row.slice(1)];

const hostile = "<img src=x onerror=alert(1)>";
const CASES = [
  // name, page, query, state, words of the heading and detail, rows, and more to check
  { name: "single_call_of_a_portable_call", page: "plain/www/index.html", query: "call=sv8/qq7zzz",
    state: "found", words: "3 contacts with QQ7ZZZ", rows: [QQ7ZZZ, SV8_QQ7ZZZ, QQ7ZZZ_P],
    slots: ["40 m CW (CW)", "20 m Phone (SSB)", "20 m Data (FT8)"] },
  { name: "call_as_logged", page: "plain/www/index.html", query: "call=QQ7ZZZ&log=2",
    state: "found", words: "1 contact with QQ7ZZZ", rows: [QQ7ZZZ] },
  { name: "portable_call_as_logged", page: "plain/www/index.html", query: "call=QQ7ZZZ%2FP&log=2",
    state: "found", words: "1 contact with QQ7ZZZ/P", rows: [QQ7ZZZ_P] },
  { name: "small_letter_finds_a_capital_beyond_ascii", page: "plain/www/index.html",
    query: "call=%C3%A4q1ab", state: "found", words: "1 contact with \u00c4Q1AB", rows: [A_UMLAUT_Q1AB] },
  { name: "capital_finds_a_small_letter_beyond_ascii", page: "plain/www/index.html",
    query: "call=%C3%84B1CD", state: "found", words: "1 contact with \u00c4B1CD",
    rows: [SMALL_A_UMLAUT_B1CD] },
  { name: "not_in_a_bucket_file_that_exists", page: "plain/www/index.html", query: "call=QQ1XYZ",
    state: "absent", words: "QQ1XYZ is not in the log", rows: [], help: true },
  { name: "no_bucket_file_for_its_character", page: "plain/www/index.html", query: "call=ZZ9ZZ",
    state: "absent", words: "ZZ9ZZ is not in the log", rows: [], help: true, fetchesNoBucket: true },
  { name: "character_outside_windows_1252", page: "plain/www/index.html", query: "call=%CE%A9Q1",
    state: "absent", words: "\u03a9Q1 is not in the log", rows: [], help: true, fetchesNoBucket: true },
  { name: "long_call_shares_ten_characters_log1", page: "plain/www/index.html",
    query: "call=QQ1ABCDEFGZZZ", state: "partial", words: "first 10 characters", rows: 2 },
  { name: "long_call_shares_ten_characters_log2", page: "plain/www/index.html",
    query: "call=DL%2FQQ8ZZZ%2FM&log=2", state: "partial", words: "first 10 characters", rows: 1 },
  { name: "lines_of_no_layout_between_those_of_the_log", page: "junk/www/index.html", query: "call=QQ7ZZZ",
    state: "found", words: "2 contacts with QQ7ZZZ",
    rows: [["2024-01-03", "QQ7ZZZ", "20 m", "FT8", "-10", "-12", "Yes", "A\nB"],
           ["2024-01-04", "QQ7ZZZ", "20 m", "FT8", "-10", "-12", "Yes", ""]] },
  { name: "missing_log_folder", page: "nolog/www/index.html", query: "call=QQ7ZZZ",
    state: "failed", words: "incomplete or being uploaded", rows: [] },
  { name: "missing_bucket_file", page: "nobucket/www/index.html", query: "call=QQ7ZZZ",
    state: "failed", words: "incomplete or being uploaded", rows: [] },
  { name: "hostile_call_in_the_address", page: "plain/www/index.html",
    query: `call=${encodeURIComponent(hostile)}`, state: "absent", words: "is not in the log", rows: [], help: true },
  { name: "very_long_call_in_the_address", page: "plain/www/index.html",
    query: `call=${"Q".repeat(5000)}`, state: "absent", words: "is not in the log", rows: [], help: true, box: 40 },
  { name: "times_shown_and_log2_alone", page: "times/www/lookup.html", query: "call=QQ7ZZZ",
    state: "found", words: "1 contact with QQ7ZZZ", rows: [withTime(QQ7ZZZ, "07:12")],
    headings: HEADINGS_WITH_TIME, choiceHidden: true },
];

{
  const tab = await newTab();
  for (const c of CASES) {
    tab.requests = [];
    await tab.goto(`${base}${c.page}?${c.query}`);
    const shown = await settled(tab);
    const problems = [...tab.problems];
    tab.problems = [];
    const said = `${shown.heading} ${shown.detail}`;
    if (shown.state !== c.state) {
      problems.push(`state ${shown.state}, expected ${c.state} (${said})`);
    }
    if (!said.includes(c.words)) {
      problems.push(`the page says "${said}", not "${c.words}"`);
    }
    if (typeof c.rows === "number" ? shown.rows.length !== c.rows
                                   : JSON.stringify(shown.rows) !== JSON.stringify(c.rows)) {
      problems.push(`rows ${JSON.stringify(shown.rows)}, expected ${JSON.stringify(c.rows)}`);
    }
    if (JSON.stringify(shown.headings) !== JSON.stringify(c.headings ?? HEADINGS)) {
      problems.push(`headings ${JSON.stringify(shown.headings)}`);
    }
    if (c.slots && JSON.stringify(shown.slots.sort()) !== JSON.stringify([...c.slots].sort())) {
      problems.push(`slots worked ${JSON.stringify(shown.slots)}, expected ${JSON.stringify(c.slots)}`);
    }
    if (c.state === "found" && !shown.gridShown) {
      problems.push("no slot grid");
    }
    if (c.state === "partial" && !said.includes("cannot say")) {
      problems.push("a match on the first characters is told as a contact");
    }
    if (shown.helpShown !== (c.help ?? false)) {
      problems.push(`help shown: ${shown.helpShown}`);
    }
    if (shown.choiceHidden !== (c.choiceHidden ?? false)) {
      problems.push(`log choice hidden: ${shown.choiceHidden}`);
    }
    if (shown.markupInRows !== 0) {
      problems.push("markup in what the page shows of the log");
    }
    if (c.box !== undefined && shown.box.length !== c.box) {
      problems.push(`the box holds ${shown.box.length} characters`);
    }
    if (shown.widest > 1280) {
      problems.push(`the page is ${shown.widest} px wide`);
    }
    if (c.fetchesNoBucket && tab.requests.some((url) => /\/log\d\/[^/]*\.txt$/.test(url))) {
      problems.push(`a bucket file was fetched: ${tab.requests.join(" ")}`);
    }
    if (c.state !== "failed" && !/^Updated \d{4}-\d\d-\d\d \d\d:\d\d UTC \u00b7 \d+ contacts in the log$/.test(shown.updated)) {
      problems.push(`update line "${shown.updated}"`);
    }
    check(c.name, problems);
  }
  await tab.close();
}

// Options of the page: whose log, and the QSL link on found and not-found pages.
{
  convert("titled", ["--page", "--page-title", "QQ9X <Island> 2026",
                      "--page-qsl-url", "https://example.org/qsl?call=1&x=2"]);
  const tab = await newTab();
  const problems = [];
  for (const [query, state] of [["call=QQ7ZZZ", "found"], ["call=QQ1XYZ", "absent"]]) {
    await tab.goto(`${base}titled/www/index.html?${query}`);
    const shown = await settled(tab);
    const link = await tab.$eval("#qsl-link", (a) => a.href);
    if (shown.state !== state || !shown.qslShown || link !== "https://example.org/qsl?call=1&x=2") {
      problems.push(`${query}: state ${shown.state}, QSL link shown ${shown.qslShown} to ${link}`);
    }
    const heading = await tab.$eval("h1", (h1) => h1.textContent);
    if (shown.title !== "QQ9X <Island> 2026" || heading !== "QQ9X <Island> 2026") {
      problems.push(`title "${shown.title}", heading "${heading}"`);
    }
  }
  await tab.goto(`${base}plain/www/index.html?call=QQ7ZZZ`);
  const shown = await settled(tab);
  if (shown.title !== "Log lookup" || shown.qslShown) {
    problems.push(`without options: title "${shown.title}", QSL link shown ${shown.qslShown}`);
  }
  check("title_and_qsl_link", [...problems, ...tab.problems]);
  await tab.close();
}

// The keyboard: an arrow on the radio group changes the log without a lookup; Enter in the box
// looks up, puts the focus on the result heading and leaves the call in the box; Back shows the
// lookup before, box, log and result alike.
{
  const tab = await newTab();
  const problems = [];
  await tab.goto(`${base}plain/www/index.html?call=QQ7ZZZ`);
  let shown = await settled(tab);
  const requestsBefore = tab.requests.length;
  await tab.focus("input[name=log][value='1']");
  await tab.keyboard.press("ArrowRight");
  await new Promise((resolve) => setTimeout(resolve, 500));
  const afterArrow = await tab.evaluate(() => ({
    log: document.querySelector("input[name=log]:checked").value,
    url: location.search,
    heading: document.getElementById("heading").textContent,
  }));
  if (afterArrow.log !== "2" || afterArrow.url !== "?call=QQ7ZZZ" || afterArrow.heading !== shown.heading ||
      tab.requests.slice(requestsBefore).some((url) => url.endsWith(".txt"))) {
    problems.push(`the arrow key looked up or did not change the log: ${JSON.stringify(afterArrow)}`);
  }
  await tab.click("input[name=log][value='1']");
  await tab.click("#call", { count: 3 });
  await tab.keyboard.type("qq7zzz/p");
  await tab.keyboard.press("Enter");
  await tab.waitForFunction(() => location.search.includes("P"));
  shown = await settled(tab);
  const focused = await tab.evaluate(() => document.activeElement.id);
  if (focused !== "heading" || shown.box !== "QQ7ZZZ/P" || shown.state !== "found") {
    problems.push(`after Enter: focus on "${focused}", box "${shown.box}", state ${shown.state}`);
  }
  await tab.click("#call", { count: 3 });
  await tab.keyboard.type("QQ1XYZ");
  await tab.click("input[name=log][value='2']");
  await tab.click("button[type=submit]");
  await tab.waitForFunction(() => location.search.includes("XYZ"));
  shown = await settled(tab);
  if (shown.state !== "absent" || shown.box !== "QQ1XYZ") {
    problems.push(`second lookup: ${shown.state}, box ${shown.box}`);
  }
  await tab.goBack();
  await tab.waitForFunction(() => document.getElementById("heading").textContent.includes("QQ7ZZZ"));
  shown = await settled(tab);
  const log = await tab.evaluate(() => document.querySelector("input[name=log]:checked").value);
  if (shown.box !== "QQ7ZZZ/P" || log !== "1" || shown.state !== "found") {
    problems.push(`after Back: box "${shown.box}", log ${log}, ${shown.state}: ${shown.heading}`);
  }
  // Back from another page: the browser shows this one from its cache, as its address says.
  await tab.goto(`${base}plain/www/log1/manifest.json`);
  await tab.goBack();
  shown = await settled(tab);
  if (shown.box !== "QQ7ZZZ/P" || shown.state !== "found") {
    problems.push(`back from another page: box "${shown.box}", ${shown.state}`);
  }
  // The focus ring: 3:1 against the page at the least, light and dark.
  for (const dark of [false, true]) {
    await tab.emulateMediaFeatures([{ name: "prefers-color-scheme", value: dark ? "dark" : "light" }]);
    await tab.focus("#call");
    const ratio = await tab.evaluate(() => {
      const rgb = (color) => color.match(/[\d.]+/g).slice(0, 3).map(Number);
      const luminance = (color) => {
        const [r, g, b] = rgb(color).map((v) => {
          const c = v / 255;
          return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
        });
        return 0.2126 * r + 0.7152 * g + 0.0722 * b;
      };
      const ring = luminance(getComputedStyle(document.getElementById("call")).outlineColor);
      const page = luminance(getComputedStyle(document.body).backgroundColor);
      return (Math.max(ring, page) + 0.05) / (Math.min(ring, page) + 0.05);
    });
    if (!(ratio >= 3)) {
      problems.push(`focus ring ${ratio.toFixed(2)}:1 ${dark ? "dark" : "light"}`);
    }
  }
  check("keyboard_and_back", [...problems, ...tab.problems]);
  await tab.close();
}

// From disk the page says how to open it.
{
  const tab = await newTab();
  await tab.goto(`file://${plain}/index.html?call=QQ7ZZZ`);
  const shown = await settled(tab);
  check("opened_from_disk", shown.state === "failed" && shown.detail.includes("python3 -m http.server")
    ? tab.problems : [...tab.problems, `${shown.state}: ${shown.heading} ${shown.detail}`]);
  await tab.close();
}

// A phone: the page fits its width, a contact takes at most two lines.
{
  const tab = await newTab({ width: 375, height: 667 });
  await tab.goto(`${base}plain/www/index.html?call=QQ7ZZZ`);
  const shown = await settled(tab);
  const heights = await tab.$$eval("#contacts tbody tr", (rows) => rows.map((row) => row.getBoundingClientRect().height));
  const line = await tab.$eval("#contacts td", (td) => parseFloat(getComputedStyle(td).lineHeight));
  const problems = [...tab.problems];
  if (shown.widest > 375) {
    problems.push(`the page is ${shown.widest} px wide`);
  }
  if (heights.some((height) => height > 2 * line + 20)) {
    problems.push(`contacts of ${heights.join(", ")} px at ${line} px a line`);
  }
  check("phone_layout", problems);
  await tab.close();
}

// The accessibility audit of the page's states, light and dark.
for (const dark of [false, true]) {
  const tab = await newTab({ dark });
  const problems = [];
  for (const address of ["plain/www/index.html", "plain/www/index.html?call=QQ7ZZZ",
                         "plain/www/index.html?call=QQ1XYZ", "plain/www/index.html?call=QQ1ABCDEFGZZZ",
                         "nolog/www/index.html?call=QQ7ZZZ"]) {
    await tab.goto(`${base}${address}`);
    if (address.includes("call=")) {
      await settled(tab);
    }
    await tab.addScriptTag({ content: axeSource });
    const violations = await tab.evaluate(async () => (await window.axe.run()).violations
      .map((v) => `${v.id}: ${v.nodes.map((node) => node.target.join(" ")).join(", ")}`));
    for (const violation of violations) {
      problems.push(`${address}: ${violation}`);
    }
  }
  check(`accessibility_audit_${dark ? "dark" : "light"}`, [...problems, ...tab.problems]);
  await tab.close();
}

// A lookup in a bucket file of 160,175 lines: its time (from the click to the result, and the
// part of it that the bucket file's transfer took) and the page's memory, reported.
{
  const tab = await newTab();
  await tab.evaluateOnNewDocument(() => {
    window.lookupTimes = [];
    window.progressShown = "";
    new MutationObserver(() => {
      const state = document.getElementById("heading")?.dataset.state;
      if (state !== undefined && state !== window.lookupTimes.at(-1)?.[0]) {
        window.lookupTimes.push([state, performance.now()]);
      }
      const progress = document.getElementById("progress");
      if (progress !== null && !progress.hidden) {
        window.progressShown = progress.textContent;
      }
    }).observe(document, { subtree: true, attributes: true, childList: true, characterData: true,
                           attributeFilter: ["data-state", "hidden"] });
  });
  const cdp = await tab.createCDPSession();
  await cdp.send("Performance.enable");
  const times = [];
  // The script heap, read every 20 ms while the page looks up: its largest and its last.
  let heap = 0;
  let heapAfter = 0;
  const readHeap = async () => {
    const { metrics } = await cdp.send("Performance.getMetrics");
    const used = metrics.find((m) => m.name === "JSHeapUsedSize")?.value ?? 0;
    heap = Math.max(heap, used);
    return used;
  };
  for (let i = 0; i < 3; ++i) {
    await tab.goto(`${base}big/www/index.html`);
    await tab.type("#call", "QQ7ZZZ");
    const polling = setInterval(() => readHeap().catch(() => {}), 20);
    await tab.click("button[type=submit]");
    await tab.waitForFunction(() => location.search !== "");
    const shown = await settled(tab);
    clearInterval(polling);
    if (shown.state !== "found" || shown.rows.length !== 5) {
      check("big_bucket", [`${shown.state}, ${shown.rows.length} rows: ${shown.heading}`]);
    }
    const progress = await tab.evaluate(() => window.progressShown);
    if (!/Loading log1\/Q\.txt: [\d.]+ of 11\.7 MB/.test(progress)) {
      check("big_bucket", [`no progress shown while the bucket loaded: "${progress}"`]);
    }
    times.push(await tab.evaluate(() => {
      const start = window.lookupTimes.find(([state]) => state === "loading")[1];
      const end = window.lookupTimes.find(([state]) => state === "found")[1];
      const mark = (name) => performance.getEntriesByName(name)[0].startTime;
      return `${Math.round(end - start)} ms (loading ${Math.round(mark("lookup-loaded") - mark("lookup-start"))}, ` +
        `scan ${Math.round(mark("lookup-scanned") - mark("lookup-loaded"))}, ` +
        `rows ${Math.round(end - mark("lookup-scanned"))})`;
    }));
    heapAfter = await readHeap();
  }
  console.log(`the lookup in a bucket of 160,175 lines (11.7 MB) took ${times.join(", ")}; ` +
              `script heap at most ${(heap / 1e6).toFixed(1)} MB, after it ${(heapAfter / 1e6).toFixed(1)} MB`);
  check("big_bucket", tab.problems);
  await tab.close();
}

await browser.close();
server.kill();
for (const failure of failures) {
  console.error(failure);
}
process.exit(failures.length === 0 ? 0 : 1);
