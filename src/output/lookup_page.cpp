#include "output/lookup_page.hpp"

#include <cerrno>
#include <system_error>

namespace adif2trovak {

namespace {

// The page up to its options. The policy keeps the page to itself: no script, style, font or
// picture from anywhere else, and requests only to its own site (the bucket files).
constexpr std::string_view kHead = R"html(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
)html";

constexpr std::string_view kHeadRest = R"html(
<meta name="viewport" content="width=device-width, initial-scale=1">
<meta http-equiv="Content-Security-Policy" content="default-src 'none'; connect-src 'self'; style-src 'unsafe-inline'; script-src 'unsafe-inline'; form-action 'self'; base-uri 'none'">
<meta name="referrer" content="no-referrer">
<title>Log lookup</title>
<style>
* { box-sizing: border-box; }
[hidden] { display: none !important; }
body {
  margin: 0;
  font-family: system-ui, -apple-system, "Segoe UI", Roboto, "Helvetica Neue", Arial, sans-serif;
  font-size: 16px;
  line-height: 1.45;
  color: #1c1f24;
  background: #f3f4f6;
}
main { max-width: 62rem; margin: 0 auto; padding: 1.5rem 1rem 2rem; }
.program {
  margin: 0;
  font-size: .8rem;
  font-weight: 600;
  letter-spacing: .04em;
  color: #56606e;
}
h1 { margin: .15rem 0 1rem; font-size: 1.7rem; line-height: 1.2; }
form {
  background: #fff;
  border: 1px solid #d5d9df;
  border-radius: 6px;
  padding: 1rem;
}
label[for="call"] { display: block; font-weight: 600; margin-bottom: .35rem; }
.entry { display: flex; gap: .5rem; }
#call, td {
  font-family: ui-monospace, "DejaVu Sans Mono", "Liberation Mono", Menlo, Consolas, monospace;
}
#call {
  flex: 1;
  min-width: 0;
  font-size: 1.15rem;
  padding: .5rem .6rem;
  border: 1px solid #8a929e;
  border-radius: 4px;
}
button {
  font: inherit;
  font-weight: 600;
  padding: .5rem 1.2rem;
  border: 1px solid #174a8b;
  border-radius: 4px;
  background: #1c5cae;
  color: #fff;
  cursor: pointer;
}
button:hover { background: #174a8b; }
#call:focus, button:focus { outline: 3px solid #9cc2f2; outline-offset: 1px; }
fieldset {
  border: 0;
  margin: .8rem 0 0;
  padding: 0;
  display: flex;
  flex-wrap: wrap;
  gap: .25rem 1.25rem;
}
legend { float: left; width: 100%; padding: 0; font-weight: 600; }
#status { margin: 1.1rem 0 .6rem; font-weight: 600; min-height: 1.45em; }
#status[data-state="absent"] { color: #7a4a00; }
#status[data-state="failed"] { color: #a3151b; }
.contacts { overflow-x: auto; }
table {
  width: 100%;
  border-collapse: collapse;
  background: #fff;
  border: 1px solid #d5d9df;
}
th, td {
  padding: .45rem .65rem;
  text-align: left;
  border-bottom: 1px solid #e3e6ea;
  white-space: nowrap;
}
th { background: #e9ecf0; font-size: .85rem; }
tbody tr:nth-child(even) { background: #f8f9fa; }
footer { margin-top: 2rem; font-size: .8rem; color: #646d79; }
@media (max-width: 36rem) {
  main { padding: 1rem .75rem 1.5rem; }
  h1 { font-size: 1.4rem; }
  thead { position: absolute; width: 1px; height: 1px; overflow: hidden; clip: rect(0 0 0 0); }
  table, tbody, tr, td { display: block; width: 100%; }
  tr { padding: .45rem 0; border-bottom: 1px solid #d5d9df; }
  td { display: flex; gap: .75rem; border: 0; padding: .1rem .75rem; white-space: normal; }
  td::before {
    content: attr(data-label);
    flex: 0 0 6.5rem;
    font-family: system-ui, -apple-system, "Segoe UI", Roboto, Arial, sans-serif;
    font-size: .85rem;
    color: #56606e;
  }
}
</style>
</head>
<body>
)html";

// The rest of the page. The script shows text of the log only through textContent: a call or
// a QSL route in a bucket file is never read as markup.
constexpr std::string_view kBody = R"html(
<p class="program">adif2trovak</p>
<h1>Log lookup</h1>
<form id="lookup" method="get">
<label for="call">Call sign</label>
<div class="entry">
<input id="call" name="call" type="text" maxlength="40" autocomplete="off" autocapitalize="characters" spellcheck="false" required>
<button type="submit">Look up</button>
</div>
<fieldset id="logs" hidden disabled>
<legend>Look up</legend>
<label><input type="radio" name="log" value="1" checked> the single call (QQ7ZZZ for SV8/QQ7ZZZ)</label>
<label><input type="radio" name="log" value="2"> the call as logged</label>
</fieldset>
</form>
<noscript><p>This page needs JavaScript to look up a call.</p></noscript>
<p id="status" role="status" aria-live="polite"></p>
<div class="contacts">
<table id="contacts" hidden>
<thead><tr></tr></thead>
<tbody></tbody>
</table>
</div>
<footer>Published with adif2trovak</footer>
</main>
<script>
"use strict";
(() => {
  const page = document.getElementById("page");
  const showTimes = page.dataset.times === "yes";
  const hasLog = { 1: page.dataset.log1 === "yes", 2: page.dataset.log2 === "yes" };
  const form = document.getElementById("lookup");
  const input = document.getElementById("call");
  const choice = document.getElementById("logs");
  const status = document.getElementById("status");
  const table = document.getElementById("contacts");
  const body = table.tBodies[0];

  // Bucket files are 8-bit text in Windows-1252, one character a byte: the columns of a line
  // are counted in characters of the decoded text. A call with a character outside the code
  // page cannot be in the log.
  const decoder = new TextDecoder("windows-1252");
  const codePage = new Set(decoder.decode(Uint8Array.from({ length: 256 }, (_, i) => i)));

  // Every line is 71 characters (a LOG2 line 72 or 73 when its single call is longer than
  // 10); anything shorter is not a line of the log.
  const kLineLength = 71;

  const columns = [
    ["date", "Date"],
    ...(showTimes ? [["time", "Time"]] : []),
    ["call", "Call"],
    ["band", "Band"],
    ["mode", "Mode"],
    ["sent", "RST sent"],
    ["rcvd", "RST rcvd"],
    ["qsl", "QSL sent"],
    ["via", "QSL via"],
  ];
  for (const [, label] of columns) {
    const th = document.createElement("th");
    th.scope = "col";
    th.textContent = label;
    table.tHead.rows[0].append(th);
  }

  // Values are left-aligned and filled with spaces; spaces are all that is taken off.
  const trimSpaces = (text) => text.replace(/^ +| +$/g, "");
  const cut = (line, start, end) => trimSpaces(line.slice(start, end));

  // The log keeps calls upper-case in A to Z only; other letters stand as they were logged.
  const upper = (text) => text.replace(/[a-z]+/g, (letters) => letters.toUpperCase());

  // The single call by which LOG1 files a contact: the call itself without "/", the longer
  // part of two (the second on equal lengths), the middle one of three, none of four or more.
  function singleCall(call) {
    const parts = call.split("/");
    switch (parts.length) {
      case 1: return call;
      case 2: return parts[0].length > parts[1].length ? parts[0] : parts[1];
      case 3: return parts[1];
      default: return "";
    }
  }

  // One line of a bucket file. Both layouts share characters 1 to 38; from 39 LOG1 has the
  // single call (10), the call (12), a space and the QSL route (10), LOG2 the call (10), the
  // single call (10 to 12), three spaces and the QSL route (10), the last of the line.
  function contact(line, log) {
    return {
      date: cut(line, 0, 8),
      time: cut(line, 9, 14),
      band: cut(line, 15, 20),
      mode: cut(line, 21, 26),
      rcvd: cut(line, 27, 30),
      sent: cut(line, 31, 34),
      qsl: cut(line, 35, 36),
      key: cut(line, 38, 48),
      call: log === 1 ? cut(line, 48, 60) : cut(line, 38, 48),
      via: log === 1 ? cut(line, 61, 71) : cut(line, line.length - 10, line.length),
    };
  }

  function say(state, text) {
    status.dataset.state = state;
    status.textContent = text;
  }

  function show(contacts) {
    const rows = contacts.map((found) => {
      const row = document.createElement("tr");
      for (const [name, label] of columns) {
        const cell = document.createElement("td");
        cell.dataset.label = label;
        cell.textContent = found[name];
        row.append(cell);
      }
      return row;
    });
    body.replaceChildren(...rows);
    table.hidden = rows.length === 0;
  }

  async function lookUp(typed, log) {
    const call = upper(trimSpaces(typed));
    show([]);
    if (call === "") {
      say("empty", "Type a call sign.");
      return;
    }
    const absent = `${call} is not in the log.`;
    if (![...call].every((character) => codePage.has(character))) {
      say("absent", absent);
      return;
    }
    // LOG1 files a contact by its single call, LOG2 by the call as logged; a contact without
    // a single call stands in the bucket file of the space.
    const key = log === 1 ? singleCall(call) : call;
    const bucket = key === "" ? " " : key[0];
    const file = `log${log}/${bucket}.txt`;
    say("loading", `Looking up ${call}\u2026`);
    let text;
    try {
      const response = await fetch(`log${log}/${encodeURIComponent(bucket)}.txt`,
                                   { cache: "no-cache" });
      if (response.status === 404) {
        say("absent", absent);
        return;
      }
      if (!response.ok) {
        throw new Error(`the server answered ${response.status}`);
      }
      text = decoder.decode(await response.arrayBuffer());
    } catch (error) {
      const reason = error instanceof Error && error.message.startsWith("the server")
        ? error.message : "no answer from the server";
      say("failed", `The log file ${file} could not be loaded (${reason}). Please try again later.`);
      return;
    }
    // The column holds the first 10 characters of the call it files the contact by.
    const wanted = key.slice(0, 10);
    const found = text.split("\r\n")
      .filter((line) => line.length >= kLineLength)
      .map((line) => contact(line, log))
      .filter((line) => line.key === wanted && (key !== "" || line.call === call.slice(0, 12)));
    if (found.length === 0) {
      say("absent", absent);
      return;
    }
    show(found);
    const which = log === 1 && key !== call ? `${key} (the single call of ${call})` : call;
    say("found", `${found.length} contact${found.length === 1 ? "" : "s"} with ${which}`);
  }

  // As in the program's window, letters are upper-cased as they are typed.
  input.addEventListener("input", () => {
    const upperCased = upper(input.value);
    if (upperCased !== input.value) {
      const { selectionStart, selectionEnd } = input;
      input.value = upperCased;
      input.setSelectionRange(selectionStart, selectionEnd);
    }
  });

  const both = hasLog[1] && hasLog[2];
  choice.hidden = !both;
  choice.disabled = !both;
  choice.addEventListener("change", () => {
    if (trimSpaces(input.value) !== "") {
      form.requestSubmit();
    }
  });

  // The address says what to look up, so that a lookup can be linked: ?call=QQ7ZZZ&log=2.
  const params = new URLSearchParams(location.search);
  let log = params.get("log") === "2" ? 2 : 1;
  if (!hasLog[log] && hasLog[3 - log]) {
    log = 3 - log;
  }
  form.elements.log.value = String(log);
  const typed = params.get("call") ?? "";
  input.value = upper(typed);
  if (trimSpaces(typed) !== "") {
    lookUp(typed, log);
  }
})();
</script>
</body>
</html>
)html";

constexpr std::size_t kMarkerSearchBytes = 64 * 1024;

// The errno value of a file-system error, 0 when it has none.
int errnoOf(const std::error_code& error) {
    const std::error_condition condition = error.default_error_condition();
    return condition.category() == std::generic_category() ? condition.value() : 0;
}

LookupPageProblem problem(LookupPageProblem::Kind kind, std::filesystem::path file, int reason) {
    return {kind, FileError{std::move(file), reason}};
}

} // namespace

std::string lookupPageHtml(const LookupPageOptions& options) {
    const auto flag = [](bool on) { return on ? "\"yes\"" : "\"no\""; };
    std::string html;
    html.append(kHead).append(kLookupPageMarker).append(kHeadRest);
    html.append("<main id=\"page\" data-times=").append(flag(options.showTimes));
    html.append(" data-log1=").append(flag(options.log1));
    html.append(" data-log2=").append(flag(options.log2)).append(">");
    return html.append(kBody);
}

bool isLookupPageName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") {
        return false;
    }
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || byte < 32 || byte == 127) {
            return false;
        }
    }
    return true;
}

std::filesystem::path lookupPageTemporaryFile(const std::filesystem::path& pageFile) {
    std::filesystem::path name = ".";
    name += pageFile.filename();
    name += ".adif2trovak-new";
    return pageFile.parent_path() / name;
}

std::optional<LookupPageProblem> checkLookupPageFile(FileSystem& fileSystem,
                                                     const std::filesystem::path& pageFile) {
    using Kind = LookupPageProblem::Kind;
    std::error_code error;
    const auto status = std::filesystem::symlink_status(pageFile, error);
    if (status.type() == std::filesystem::file_type::not_found) {
        return std::nullopt;
    }
    if (error) {
        return problem(Kind::Foreign, pageFile, errnoOf(error));
    }
    // A link may lead to anything on the site; a page of this program is never a link.
    if (status.type() != std::filesystem::file_type::regular) {
        return problem(Kind::Foreign, pageFile, 0);
    }
    errno = 0;
    const auto input = fileSystem.openRead(pageFile);
    if (!input) {
        return problem(Kind::Foreign, pageFile, errno);
    }
    std::string start(kMarkerSearchBytes, '\0');
    std::size_t have = 0;
    while (have < start.size()) {
        errno = 0;
        const auto got = input->read(start.data() + have, start.size() - have);
        if (got < 0) {
            return problem(Kind::Foreign, pageFile, errno);
        }
        if (got == 0) {
            break;
        }
        have += static_cast<std::size_t>(got);
    }
    start.resize(have);
    if (start.find(kLookupPageMarker) == std::string::npos) {
        return problem(Kind::Foreign, pageFile, 0);
    }
    return std::nullopt;
}

std::optional<LookupPageProblem> writeLookupPage(FileSystem& fileSystem,
                                                 const std::filesystem::path& pageFile,
                                                 const LookupPageOptions& options) {
    using Kind = LookupPageProblem::Kind;
    if (auto refused = checkLookupPageFile(fileSystem, pageFile)) {
        return refused;
    }
    const auto temporary = lookupPageTemporaryFile(pageFile);
    // What a page cut off by a crash or a power cut left behind under the temporary name; a
    // folder of that name stays, and the create below fails on it.
    fileSystem.removeFile(temporary);
    errno = 0;
    auto file = fileSystem.createFile(temporary);
    if (!file) {
        return problem(Kind::Failed, temporary, errno);
    }
    const std::string html = lookupPageHtml(options);
    errno = 0;
    // On the device before it takes the page's name, so that a power cut finds the old page
    // or the new one, never an empty file.
    const bool written = file->write(html.data(), html.size()) == html.size() && file->sync();
    int reason = errno;
    errno = 0;
    const bool closed = file->close();
    if (written && !closed) {
        reason = errno;
    }
    file.reset();
    if (written && closed) {
        errno = 0;
        if (fileSystem.replaceFile(temporary, pageFile)) {
            fileSystem.syncFolder(pageFile.parent_path());
            return std::nullopt;
        }
        reason = errno;
        fileSystem.removeFile(temporary);
        return problem(Kind::Failed, pageFile, reason);
    }
    fileSystem.removeFile(temporary);
    return problem(Kind::Failed, temporary, reason);
}

} // namespace adif2trovak
