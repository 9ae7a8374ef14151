"use strict";
(() => {
  const page = document.getElementById("page");
  const showTimes = page.dataset.times === "yes";
  const hasLog = { 1: page.dataset.log1 === "yes", 2: page.dataset.log2 === "yes" };
  // The columns of each layout's line, as the program writes them: per column the catalogue tag
  // of its value, the most characters it shows, the narrowest it is and the spaces behind it.
  const layouts = JSON.parse(page.dataset.columns);
  const byId = (id) => document.getElementById(id);
  const form = byId("lookup");
  const input = byId("call");
  const choice = byId("logs");
  const updated = byId("updated");
  const result = byId("result");
  const heading = byId("heading");
  const detail = byId("detail");
  const progress = byId("progress");
  const grid = byId("grid");
  const slots = byId("slots");
  const contacts = byId("contacts");
  const help = byId("help");
  const qsl = byId("qsl");
  const qslLink = byId("qsl-link");
  const status = byId("status");
  const qslUrl = qslLink.getAttribute("href");

  // A bucket file over this size shows how far its loading has come.
  const kProgressBytes = 1000 * 1000;

  // Bucket files are 8-bit text in Windows-1252, one character a byte: the columns of a line
  // are counted in characters of the decoded text. A call with a character outside the code
  // page cannot be in the log.
  const decoder = new TextDecoder("windows-1252");
  const codePage = new Set(decoder.decode(Uint8Array.from({ length: 256 }, (_, i) => i)));

  // Letter case is folded on both sides, beyond A to Z too: a small letter of the code page
  // whose capital is one character of the code page stands for that capital (a small a umlaut for the capital).
  const capitals = new Map();
  for (const character of codePage) {
    const capital = character.toUpperCase();
    if (capital !== character && capital.length === 1 && codePage.has(capital)) {
      capitals.set(character, capital);
    }
  }
  const smallLetters = `[${[...capitals.keys()].join("")}]`;
  const smallLetter = new RegExp(smallLetters);
  const everySmallLetter = new RegExp(smallLetters, "g");
  const fold = (text) => text.replace(everySmallLetter, (letter) => capitals.get(letter));

  // Values are left-aligned and filled with spaces; spaces are all that is taken off.
  const trimSpaces = (text) => text.replace(/^ +| +$/g, "");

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

  // Where each column of a line of `length` characters stands, by tag; null when no line of
  // the layout is that long. A column narrower than it may show (LOG2's single call) grows
  // with its value and moves the columns behind it.
  function placesOf(columns, length) {
    const least = columns.reduce((sum, column) => sum + column.least + column.spaces, 0);
    const most = columns.reduce((sum, column) => sum + column.count + column.spaces, 0);
    if (length < least || length > most) {
      return null;
    }
    let extra = length - least;
    let start = 0;
    const places = {};
    for (const column of columns) {
      const grown = Math.min(extra, column.count - column.least);
      extra -= grown;
      places[column.tag] = { start, width: column.least + grown, count: column.count };
      start += column.least + grown + column.spaces;
    }
    return places;
  }

  const onlySpaces = (text, from, to) => {
    for (let at = from; at < to; ++at) {
      if (text.charCodeAt(at) !== 32) {
        return false;
      }
    }
    return true;
  };

  // Whether a column holds `call` whole: the call, then only spaces, and nothing cut away
  // (a space behind it, or a column that grew no wider than its value).
  function holdsWhole(text, lineStart, place, call) {
    const at = lineStart + place.start;
    return call.length <= place.width && text.startsWith(call, at) &&
      onlySpaces(text, at + call.length, at + place.width) &&
      (call.length < place.width || place.width < place.count);
  }

  // The lines of one bucket text whose call column holds `key`: "whole" where the line holds
  // the whole call, "first" where its column is full and holds only the first characters of
  // `key` (the call logged may go on differently). Only the call column of each line is
  // looked at; the line of a match is cut out, nothing else is.
  function scan(text, log, key, call) {
    const columns = layouts[log];
    // LOG1 files a contact by its single call; a call without one (four parts or more) stands
    // in the bucket of the space and is found by the call as logged.
    const keyTag = log === 1 && key !== "" ? "SOLOCALL" : "CALL";
    const otherTag = log === 1 ? (key !== "" ? "CALL" : null) : "SOLOCALL";
    const wanted = key !== "" ? key : call;
    const searched = smallLetter.test(text) ? fold(text) : text;
    const found = [];
    // The bands of the bucket, each by the character codes of its column and the first line
    // that holds it: a number per line rather than a string.
    const bands = new Map();
    const placesByLength = new Map();
    // Most lines are as long as the line before: their end is looked for there first. A line
    // holds no CR (a CR ends a line) and every line is 71 to 73 characters long, so a CR LF at
    // that place ends this line: a shorter line's CR LF and the next line's first character
    // come before it.
    let length = 0;
    for (let start = 0; start < text.length;) {
      let end = start + length;
      if (placesByLength.get(length) == null || text.charCodeAt(end) !== 13 ||
          text.charCodeAt(end + 1) !== 10) {
        end = text.indexOf("\r\n", start);
        if (end < 0) {
          end = text.length;
        }
        length = end - start;
      }
      let places = placesByLength.get(length);
      if (places === undefined) {
        places = placesOf(columns, length);
        placesByLength.set(length, places);
      }
      if (places !== null) {
        const band = start + places.BAND.start;
        let code = 0;
        for (let at = band; at < band + places.BAND.width; ++at) {
          code = code * 256 + text.charCodeAt(at);
        }
        if (!bands.has(code)) {
          bands.set(code, text.substr(band, places.BAND.width));
        }
        const column = places[keyTag];
        const at = start + column.start;
        let match = null;
        if (wanted.length < column.width) {
          if (searched.startsWith(wanted, at) &&
              onlySpaces(searched, at + wanted.length, at + column.width)) {
            match = "whole";
          }
        } else if (searched.startsWith(wanted.slice(0, column.width), at)) {
          match = otherTag !== null && holdsWhole(searched, start, places[otherTag], wanted)
            ? "whole" : "first";
        }
        if (match !== null) {
          found.push({ line: text.slice(start, end), places, match });
        }
      }
      start = end + 2;
    }
    return { found, bands: [...bands.values()].map(trimSpaces) };
  }

  // The web log writes a date as DD/MM/YY: the century is 20 for 00 to 69, 19 for 70 to 99.
  function dateAndTime(value) {
    const parts = /^(\d\d)\/(\d\d)\/(\d\d)(?: (\d\d):(\d\d))?/.exec(value);
    if (parts === null) {
      return { date: trimSpaces(value), time: "" };
    }
    const century = Number(parts[3]) < 70 ? "20" : "19";
    return {
      date: `${century}${parts[3]}-${parts[2]}-${parts[1]}`,
      time: parts[4] === undefined ? "" : `${parts[4]}:${parts[5]}`,
    };
  }

  // The bands as the web log names them (MHz, "10G" for 10 GHz, or the band's own name when
  // the logger wrote one the program does not know), with their wavelength.
  const kBands = new Map([
    ["1.8", "160 m"], ["3.5", "80 m"], ["5", "60 m"], ["7", "40 m"], ["10", "30 m"],
    ["14", "20 m"], ["18", "17 m"], ["21", "15 m"], ["24", "12 m"], ["28", "10 m"],
    ["11", "11 m"], ["50", "6 m"], ["70", "4 m"], ["144", "2 m"], ["220", "1.25 m"],
    ["432", "70 cm"], ["902", "33 cm"], ["1200", "23 cm"], ["2300", "13 cm"], ["2400", "13 cm"],
    ["3300", "9 cm"], ["5600", "6 cm"], ["10G", "3 cm"], ["47G", "6 mm"],
  ]);
  function bandLabel(band) {
    if (kBands.has(band)) {
      return kBands.get(band);
    }
    const metres = /^(\d+(?:\.\d+)?)(M|CM|MM)$/.exec(band);
    if (metres !== null) {
      return `${metres[1]} ${metres[2].toLowerCase()}`;
    }
    return /^\d+$/.test(band) ? `${band} MHz` : band;
  }
  // Bands from the longest wave to the shortest; satellites and other names behind them.
  function bandOrder(band) {
    const gigahertz = /^(\d+)G$/.exec(band);
    if (gigahertz !== null) {
      return Number(gigahertz[1]) * 1000;
    }
    const metres = /^(\d+(?:\.\d+)?)(M|CM|MM)$/.exec(band);
    if (metres !== null) {
      return 300 / (Number(metres[1]) / { M: 1, CM: 100, MM: 1000 }[metres[2]]);
    }
    return /^\d+(\.\d+)?$/.test(band) ? Number(band) : Infinity;
  }

  const kPhoneModes = new Set(["SSB", "USB", "LSB", "AM", "FM", "DV", "C4FM", "DSTAR", "PHONE"]);
  const kModeGroups = ["CW", "Phone", "Data"];
  const modeGroup = (mode) => (mode === "CW" ? "CW" : kPhoneModes.has(mode) ? "Phone" : "Data");

  const kQslSent = new Map([
    ["Y", "Yes"], ["N", "No"], ["R", "Requested"], ["Q", "Queued"], ["I", "Ignored"],
  ]);

  // One contact from a matching line, its values as the visitor reads them.
  function contactOf({ line, places, match }, log) {
    const value = (tag) => {
      const place = places[tag];
      return trimSpaces(line.substr(place.start, place.width));
    };
    const when = dateAndTime(line.substr(places.QSO_DATE.start, places.QSO_DATE.width));
    const band = value("BAND");
    const mode = value("MODE");
    const qslSent = value("QSL_SENT");
    // LOG1 shows the call as logged in its own column; LOG2 files by it. A call that fills
    // its column may go on in the log: it ends in "..." where the match is on its start.
    let call = value("CALL");
    if (match === "first" && call.length === places.CALL.width) {
      call += "\u2026";
    }
    return {
      date: when.date,
      time: when.time,
      call,
      band: bandLabel(band),
      bandKey: band,
      mode,
      group: modeGroup(mode),
      sent: value("RST_SENT"),
      rcvd: value("RST_RCVD"),
      qsl: kQslSent.get(qslSent) ?? qslSent,
      via: value("QSL_VIA"),
      log,
    };
  }

  const kContactColumns = [
    { name: "date", label: "Date", short: "" },
    ...(showTimes ? [{ name: "time", label: "Time (UTC)", short: "" }] : []),
    { name: "call", label: "Call", short: "" },
    { name: "band", label: "Band", short: "" },
    { name: "mode", label: "Mode", short: "" },
    { name: "sent", label: "RST sent", short: "sent" },
    { name: "rcvd", label: "RST rcvd", short: "rcvd" },
    { name: "qsl", label: "QSL sent", short: "QSL" },
    { name: "via", label: "QSL via", short: "via" },
  ];
  for (const column of kContactColumns) {
    const th = document.createElement("th");
    th.scope = "col";
    th.textContent = column.label;
    contacts.tHead.rows[0].append(th);
  }

  function showContacts(found) {
    const rows = found.map((contact) => {
      const row = document.createElement("tr");
      for (const column of kContactColumns) {
        const cell = document.createElement("td");
        cell.textContent = contact[column.name];
        if (column.short !== "") {
          cell.className = "second";
          cell.dataset.label = column.short;
        }
        row.append(cell);
      }
      return row;
    });
    contacts.tBodies[0].replaceChildren(...rows);
    contacts.hidden = rows.length === 0;
  }

  function textElement(name, text, className) {
    const element = document.createElement(name);
    element.textContent = text;
    if (className) {
      element.className = className;
    }
    return element;
  }

  // Bands as columns, mode groups as rows, a mark in each slot worked; every slot says its
  // band and mode group in data-band and data-mode, its exact modes in a tooltip.
  function showGrid(found, bandsOfLog) {
    const bands = [...new Set([...bandsOfLog, ...found.map((contact) => contact.bandKey)])]
      .filter((band) => band !== "")
      .sort((a, b) => bandOrder(a) - bandOrder(b) || a.localeCompare(b));
    const headings = grid.tHead.rows[0];
    headings.replaceChildren(document.createElement("td"));
    for (const band of bands) {
      const th = textElement("th", bandLabel(band));
      th.scope = "col";
      headings.append(th);
    }
    const rows = kModeGroups.map((group) => {
      const row = document.createElement("tr");
      const th = textElement("th", group);
      th.scope = "row";
      row.append(th);
      for (const band of bands) {
        const modes = new Set(found
          .filter((contact) => contact.bandKey === band && contact.group === group)
          .map((contact) => contact.mode));
        const cell = document.createElement("td");
        cell.dataset.band = bandLabel(band);
        cell.dataset.mode = group;
        cell.dataset.worked = modes.size > 0 ? "yes" : "no";
        if (modes.size > 0) {
          const list = [...modes].join(", ");
          cell.title = list;
          const mark = textElement("span", "\u2713");
          mark.setAttribute("aria-hidden", "true");
          cell.append(mark, textElement("span", `worked: ${list}`, "visually-hidden"));
        }
        row.append(cell);
      }
      return row;
    });
    grid.tBodies[0].replaceChildren(...rows);
    slots.hidden = bands.length === 0;
    // Where the grid is wider than the screen, the first band worked comes into sight.
    const worked = grid.querySelector("td[data-worked=yes]");
    slots.scrollLeft = 0;
    if (worked !== null && worked.offsetLeft + worked.offsetWidth > slots.clientWidth) {
      slots.scrollLeft = worked.offsetLeft - grid.tBodies[0].rows[0].cells[0].offsetWidth;
    }
  }

  // What the manifest of a log says of its update, for the line under the heading and the
  // help of a call not found.
  let manifestShown = null;
  function updateText(manifest) {
    const time = /^(\d{4}-\d\d-\d\d)T(\d\d:\d\d)/.exec(String(manifest.updated ?? ""));
    return time === null ? "" : `${time[1]} ${time[2]} UTC`;
  }
  function showUpdated(manifest) {
    manifestShown = manifest;
    if (manifest === null) {
      updated.hidden = true;
      return;
    }
    const parts = [];
    const when = updateText(manifest);
    if (when !== "") {
      parts.push(`Updated ${when}`);
    }
    if (Number.isInteger(manifest.contacts) && manifest.contacts >= 0) {
      const count = manifest.contacts.toLocaleString("en-US");
      parts.push(`${count} contact${manifest.contacts === 1 ? "" : "s"} in the log`);
    }
    updated.textContent = parts.join(" \u00b7 ");
    updated.hidden = parts.length === 0;
  }

  class LoadError extends Error {
    constructor(file, { incomplete, reason }) {
      super(reason);
      this.file = file;
      this.incomplete = incomplete;
    }
  }

  // Fetches a file of the log; a file over kProgressBytes reports its progress as it comes.
  async function load(file, onProgress) {
    let response;
    try {
      response = await fetch(file.split("/").map(encodeURIComponent).join("/"),
                             { cache: "no-cache" });
    } catch {
      throw new LoadError(file, { incomplete: false, reason: "no answer from the server" });
    }
    if (response.status === 404 || response.status === 410) {
      throw new LoadError(file, { incomplete: true, reason: "it is not on the server" });
    }
    if (!response.ok) {
      throw new LoadError(file, { incomplete: false, reason: `the server answered ${response.status}` });
    }
    try {
      const size = Number(response.headers.get("Content-Length")) || 0;
      if (size <= kProgressBytes || response.body === null) {
        return new Uint8Array(await response.arrayBuffer());
      }
      const reader = response.body.getReader();
      const chunks = [];
      let have = 0;
      for (;;) {
        const { done, value } = await reader.read();
        if (done) {
          break;
        }
        chunks.push(value);
        have += value.length;
        onProgress(have, size);
      }
      const bytes = new Uint8Array(have);
      let at = 0;
      for (const chunk of chunks) {
        bytes.set(chunk, at);
        at += chunk.length;
      }
      return bytes;
    } catch {
      throw new LoadError(file, { incomplete: false, reason: "the answer broke off" });
    }
  }

  // The manifest of a log: the bucket files it holds, its contacts and its update time. One
  // that is missing or cannot be read means the log is incomplete or being uploaded.
  async function loadManifest(log) {
    const file = `log${log}/manifest.json`;
    const bytes = await load(file, () => {});
    let manifest;
    try {
      manifest = JSON.parse(new TextDecoder("utf-8", { fatal: true }).decode(bytes));
    } catch {
      manifest = null;
    }
    if (manifest === null || typeof manifest !== "object" || manifest.format !== 1 ||
        !Array.isArray(manifest.buckets) ||
        !manifest.buckets.every((name) => typeof name === "string")) {
      throw new LoadError(file, { incomplete: true, reason: "it cannot be read" });
    }
    return manifest;
  }

  const megabytes = (bytes) => (bytes / 1e6).toFixed(1);

  function say(state, title, text) {
    result.hidden = false;
    heading.dataset.state = state;
    heading.textContent = title;
    detail.textContent = text ?? "";
    detail.hidden = !text;
    status.textContent = state === "loading" ? title : `${title}. ${text ?? ""}`;
  }

  function clearResult() {
    progress.hidden = true;
    slots.hidden = true;
    contacts.hidden = true;
    help.hidden = true;
    qsl.hidden = true;
    showContacts([]);
  }

  function offerQsl(text) {
    if (qslUrl !== "") {
      qslLink.textContent = text;
      qsl.hidden = false;
    }
  }

  function showNotFound(call, log) {
    byId("help-portable").textContent = log === 1
      ? "a portable or mobile call is found by its main part: QQ7ZZZ also finds SV8/QQ7ZZZ and QQ7ZZZ/P;"
      : hasLog[1]
        ? "the call as logged must be typed whole, with any prefix and suffix (SV8/QQ7ZZZ); look up the single call to find every form of it;"
        : "the call as logged must be typed whole, with any prefix and suffix (SV8/QQ7ZZZ);";
    const when = manifestShown === null ? "" : updateText(manifestShown);
    byId("help-updated").textContent = when !== ""
      ? `the log was last updated ${when}: a contact made after that is not in it yet.`
      : "the log may lag the operation: a contact made lately may not be in it yet.";
    help.hidden = false;
    offerQsl(`Sure of a contact with ${call}? Ask the operator`);
  }

  function fileProtocolMessage() {
    let name = location.pathname.split("/").pop() || "index.html";
    try {
      name = decodeURIComponent(name);
    } catch {
      // A name that is no percent-encoded UTF-8 is shown as the address has it.
    }
    say("failed", "Open this page through a web server",
        "A browser lets no page opened from disk read the log files beside it. Publish the " +
        "www folder on a web site, or try it on this computer: run python3 -m http.server " +
        `in the www folder and open http://localhost:8000/${name}`);
  }

  let lookups = 0; // a newer lookup makes an older one drop what it found

  async function lookUp(typed, log, { focus }) {
    const mine = ++lookups;
    const call = fold(trimSpaces(typed));
    clearResult();
    const done = () => {
      if (focus) {
        heading.focus();
      }
    };
    if (location.protocol === "file:") {
      fileProtocolMessage();
      return done();
    }
    if (call === "") {
      say("empty", "Type a call sign.");
      return done();
    }
    const absent = `${call} is not in the log`;
    const key = log === 1 ? singleCall(call) : call;
    say("loading", `Looking up ${call}\u2026`);
    // The steps of a lookup, for the browser's performance timeline.
    performance.mark("lookup-start");
    let texts;
    try {
      const manifest = await loadManifest(log);
      if (mine !== lookups) {
        return;
      }
      showUpdated(manifest);
      if (![...call].every((character) => codePage.has(character))) {
        say("absent", absent);
        showNotFound(call, log);
        return done();
      }
      // The bucket files whose character folds to the call's first (both cases of a letter).
      const first = key === "" ? " " : key[0];
      const buckets = manifest.buckets.filter((name) => {
        const character = name.endsWith(".txt") ? name.slice(0, -4) : "";
        return [...character].length === 1 && fold(character) === first;
      });
      texts = [];
      for (const name of buckets) {
        const bytes = await load(`log${log}/${name}`, (have, size) => {
          if (mine === lookups) {
            progress.hidden = false;
            progress.firstElementChild.value = Math.min(100, (100 * have) / size);
            progress.lastElementChild.textContent =
              `Loading log${log}/${name}: ${megabytes(have)} of ${megabytes(size)} MB`;
          }
        });
        if (mine !== lookups) {
          return;
        }
        texts.push(decoder.decode(bytes));
      }
    } catch (error) {
      if (mine !== lookups) {
        return;
      }
      progress.hidden = true;
      if (!(error instanceof LoadError)) {
        throw error;
      }
      if (error.incomplete) {
        say("failed", "The log is incomplete or being uploaded",
            `${error.file} could not be loaded (${error.message}), so this page cannot tell ` +
            `whether ${call} is in the log. Please try again in a few minutes.`);
      } else {
        say("failed", "The log could not be loaded",
            `${error.file} could not be loaded (${error.message}). Please try again later.`);
      }
      return done();
    }
    progress.hidden = true;
    performance.mark("lookup-loaded");

    const found = [];
    const bandsOfLog = new Set();
    for (const text of texts) {
      const scanned = scan(text, log, key, call);
      found.push(...scanned.found);
      scanned.bands.forEach((band) => bandsOfLog.add(band));
    }
    performance.mark("lookup-scanned");
    const whole = found.filter((line) => line.match === "whole").map((line) => contactOf(line, log));
    const first = found.filter((line) => line.match === "first").map((line) => contactOf(line, log));
    const plural = (count) => `${count} contact${count === 1 ? "" : "s"}`;
    if (whole.length > 0) {
      const single = log === 1 && key !== call && key !== "";
      say("found", `${plural(whole.length)} with ${single ? key : call}`,
          single ? `${call} is looked up by its single call ${key}, so contacts logged with ` +
                   `any prefix or suffix (such as ${key}/P) count too; the Call column shows ` +
                   "each as logged." : "");
      showGrid(whole, bandsOfLog);
      showContacts(whole);
      offerQsl("Request a QSL card");
    } else if (first.length > 0) {
      const width = found[0].places[log === 1 && key !== "" ? "SOLOCALL" : "CALL"].width;
      const wanted = key !== "" ? key : call;
      say("partial", `Only the first ${width} characters of ${wanted} can be checked`,
          `The log keeps the first ${width} characters of a call. ${plural(first.length)} ` +
          `${first.length === 1 ? "is" : "are"} with a call that begins ` +
          `${wanted.slice(0, width)}; whether ${first.length === 1 ? "it is" : "they are"} ` +
          `with ${wanted}, the log cannot say.`);
      showContacts(first);
      offerQsl(`Ask the operator about ${call}`);
    } else {
      say("absent", absent);
      showNotFound(call, log);
    }
    return done();
  }

  // As in the program's window, letters are upper-cased as they are typed.
  input.addEventListener("input", () => {
    const folded = fold(input.value);
    if (folded !== input.value) {
      const { selectionStart, selectionEnd } = input;
      input.value = folded;
      input.setSelectionRange(selectionStart, selectionEnd);
    }
  });

  const both = hasLog[1] && hasLog[2];
  choice.hidden = !both;
  choice.disabled = !both;
  const chosenLog = () => (form.elements.log.value === "2" ? 2 : 1);

  // The line under the heading: when the chosen log was updated and how many contacts it has.
  async function refreshUpdated(log) {
    if (location.protocol === "file:") {
      return;
    }
    try {
      showUpdated(await loadManifest(log));
    } catch {
      showUpdated(null);
    }
  }
  // A change of log is no lookup: it only tells of the log chosen.
  choice.addEventListener("change", () => refreshUpdated(chosenLog()));

  // The address says what to look up, so that a lookup can be linked (?call=QQ7ZZZ&log=2),
  // and Back shows the lookup before.
  function fromAddress() {
    const params = new URLSearchParams(location.search);
    let log = params.get("log") === "2" ? 2 : 1;
    if (!hasLog[log] && hasLog[3 - log]) {
      log = 3 - log;
    }
    form.elements.log.value = String(log);
    const typed = (params.get("call") ?? "").slice(0, input.maxLength);
    input.value = fold(typed);
    if (trimSpaces(typed) !== "") {
      lookUp(typed, log, { focus: false });
    } else {
      ++lookups;
      clearResult();
      result.hidden = location.protocol !== "file:";
      if (location.protocol === "file:") {
        fileProtocolMessage();
      }
      refreshUpdated(log);
    }
  }

  form.addEventListener("submit", (event) => {
    event.preventDefault();
    const log = chosenLog();
    const call = fold(trimSpaces(input.value));
    input.value = call;
    const params = new URLSearchParams({ call });
    if (log === 2) {
      params.set("log", "2");
    }
    if (location.protocol !== "file:") {
      history.pushState(null, "", `?${params}`);
    }
    lookUp(call, log, { focus: true });
  });
  window.addEventListener("popstate", fromAddress);
  // A page taken back from the browser's cache shows what its address says.
  window.addEventListener("pageshow", (event) => {
    if (event.persisted) {
      fromAddress();
    }
  });
  fromAddress();
})();
