// A benchmark by hand, not a test: the desk page of a large structure in headless
// Chromium against the native tool on the same structure. It writes the page of
// `sorvel_make_structure FAMILY SIZE`, says its size, loads it (the module's start, the
// structure's load), and times `run(LINE)` in the page against the same line's cost in
// the native tool: a run with the line less a run with `allowed top` only (the load,
// the start and the retrieval are in both). Each figure is the median of RUNS runs.
//
//   node desk-bench.js --plan SORVEL_PLAN --make SORVEL_MAKE_STRUCTURE [--family B]
//        [--size 100000] [--line "set top duplicate"] [--runs 3]
"use strict";

const { execFileSync, spawnSync } = require("node:child_process");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const { pathToFileURL } = require("node:url");

function option(name, fallback) {
  const at = process.argv.indexOf("--" + name);
  if (at >= 0 && at + 1 < process.argv.length) return process.argv[at + 1];
  if (fallback === undefined) throw new Error("missing --" + name);
  return fallback;
}

const median = (values) => values.slice().sort((a, b) => a - b)[Math.floor(values.length / 2)];

function timedTool(plan, args) {
  const start = process.hrtime.bigint();
  const run = spawnSync(plan, args, { maxBuffer: 1 << 30 });
  if (run.status !== 0) throw new Error("sorvel-plan failed: " + run.stderr);
  return Number(process.hrtime.bigint() - start) / 1e6;
}

async function main() {
  const plan = option("plan"), make = option("make");
  const family = option("family", "B"), size = option("size", "100000");
  const line = option("line", "set top duplicate"), runs = Number(option("runs", "3"));
  const work = fs.mkdtempSync(path.join(os.tmpdir(), "sorvel-desk-bench-"));
  const structure = path.join(work, "structure.json");
  fs.writeFileSync(structure, execFileSync(make, [family, size], { maxBuffer: 1 << 30 }));
  const page = path.join(work, "page.html");
  fs.writeFileSync(page, execFileSync(plan, [structure, "--format", "html"], { maxBuffer: 1 << 30, stdio: ["ignore", "pipe", "ignore"] }));
  const bytes = fs.statSync(page).size;

  const native = [];
  for (let k = 0; k < runs; ++k)
    native.push(timedTool(plan, [structure, "-c", line]) - timedTool(plan, [structure, "-c", "allowed top"]));

  const { chromium } = require("playwright-core");
  const root = typeof process.geteuid === "function" && process.geteuid() === 0;
  const browser = await chromium.launch({ executablePath: process.env.SORVEL_CHROMIUM || execFileSync("sh", ["-c", "command -v chromium"]).toString().trim(), headless: true,
                                          chromiumSandbox: !root, args: ["--disable-gpu"] });
  const ready = [], decided = [];
  for (let k = 0; k < runs; ++k) {
    const tab = await browser.newPage();
    const opened = Date.now();
    await tab.goto(pathToFileURL(page).href);
    await tab.evaluate(() => window.sorvelDesk.ready);
    ready.push(Date.now() - opened);
    decided.push(await tab.evaluate(async (line) => {
      const start = performance.now();
      await window.sorvelDesk.run(line);
      return performance.now() - start;
    }, line));
    await tab.close();
  }
  await browser.close();
  fs.rmSync(work, { recursive: true, force: true });
  const pageTime = median(decided), nativeTime = median(native);
  console.log(`${family} ${size}: page ${(bytes / 1e6).toFixed(2)} MB; page ready in ${median(ready)} ms`);
  console.log(`"${line}": page ${pageTime.toFixed(0)} ms, native ${nativeTime.toFixed(0)} ms, ratio ${(pageTime / nativeTime).toFixed(2)}`);
}

main().catch((error) => {
  console.error(error && error.stack ? error.stack : error);
  process.exit(1);
});
