// Saves pictures of the lookup page served at BASE: at a desktop's size (1280x800) and a
// phone's (375x667), light and dark, empty, with a call found (the slot grid), a call not found
// and a log that cannot be loaded (a folder whose manifest is missing, served at BASE/incomplete/).
// Usage: node screenshot-page.mjs --modules FOLDER --base URL --call CALL --out FOLDER

import fs from "node:fs";
import { createRequire } from "node:module";
import path from "node:path";
import { parseArgs } from "node:util";

const { values: args } = parseArgs({
  options: {
    modules: { type: "string" },
    base: { type: "string" },
    call: { type: "string" },
    out: { type: "string" },
  },
});
const require = createRequire(path.join(path.resolve(args.modules), "package.json"));
const puppeteer = require("puppeteer-core");

const call = encodeURIComponent(args.call);
const states = [
  ["empty", "index.html"],
  ["found", `index.html?call=${call}`],
  ["not-found", "index.html?call=QQ1XYZ"],
  ["load-error", `incomplete/index.html?call=${call}`],
];
const sizes = [["desktop", 1280, 800], ["phone", 375, 667]];

fs.mkdirSync(args.out, { recursive: true });
const browser = await puppeteer.launch({
  executablePath: "/usr/bin/chromium",
  headless: true,
  args: ["--no-sandbox", "--disable-gpu", "--no-first-run", "--hide-scrollbars"],
});
const tab = await browser.newPage();
for (const [size, width, height] of sizes) {
  await tab.setViewport({ width, height, deviceScaleFactor: 1 });
  for (const scheme of ["light", "dark"]) {
    await tab.emulateMediaFeatures([{ name: "prefers-color-scheme", value: scheme }]);
    for (const [state, address] of states) {
      await tab.goto(`${args.base}${address}`);
      await tab.waitForFunction(() => document.getElementById("heading").dataset.state !== "loading");
      const file = path.join(args.out, `page-${size}-${scheme}-${state}.png`);
      await tab.screenshot({ path: file });
      console.log(`Saved ${file}`);
    }
  }
}
await browser.close();
