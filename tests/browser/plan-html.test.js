// sorvel-plan's HTML page in headless Chromium, driven with playwright-core: a generated
// plan of more than 10,000 elements is written with --format html and opened from a
// file; the test opens a node, filters by status and by "changed", searches, selects
// a component, checks the document after each step against the page's own data (the
// marks of closed rows, the chain the page builds from the changes' causes against the
// tool's `why`, the why-not lines), and takes a screenshot. A second page, of a file whose names are markup, must show them
// as text and run none of them. The page must make no request but its own file.
//
//   node plan-html.test.js --plan SORVEL_PLAN --make SORVEL_MAKE_STRUCTURE
//        --data TESTS_DATA_DIR --screenshot OUT.png
//
// Chromium is the one on the PATH (chromium, chromium-browser), or SORVEL_CHROMIUM.
// Without one, the test says so and exits 77, which CTest counts as skipped.
"use strict";

const assert = require("node:assert/strict");
const { execFileSync, spawnSync } = require("node:child_process");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const { pathToFileURL } = require("node:url");
const desk = require("./desk.js");

const { SKIP, argument, findChromium } = require("./common.js");
const ROW = 22;  // the page's row height

function loadPlaywright() {
  try {
    return require("playwright-core");
  } catch (error) {
    throw new Error("playwright-core is not installed in tests/browser: run scripts/ensure-deps (" + error.message + ")");
  }
}

// Runs sorvel-plan with --check-release (exit status 3 on a reference not released):
// the page is its standard output, and the run must succeed.
// `env`: more environment for the run.
function writePage(plan, args, file, env = {}) {
  const run = spawnSync(plan, ["--check-release", ...args, "--format", "html"],
                        { maxBuffer: 1 << 30, encoding: "buffer", env: { ...process.env, ...env } });
  assert.equal(run.status, 0, "sorvel-plan " + args.join(" ") + " failed:\n" + run.stderr.toString());
  fs.writeFileSync(file, run.stdout);
  return run.stdout.toString("utf8");
}

// The page's own data, read as the page reads it.
function pageData(html) {
  const open = '<script type="application/json" id="plan-data">';
  const start = html.indexOf(open) + open.length;
  return JSON.parse(html.slice(start, html.indexOf("</script>", start)));
}

// A PNG: its signature, an IHDR chunk first with the given size, and an IEND chunk last.
function checkPng(file, width, height) {
  const png = fs.readFileSync(file);
  assert.ok(png.length > 1000, "the screenshot is " + png.length + " bytes");
  assert.deepEqual([...png.subarray(0, 8)], [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
  assert.equal(png.toString("latin1", 12, 16), "IHDR");
  assert.equal(png.readUInt32BE(16), width);
  assert.equal(png.readUInt32BE(20), height);
  assert.equal(png.toString("latin1", png.length - 8, png.length - 4), "IEND");
}

// What the page shows: the elements of the rows in the document, with their state.
async function shownRows(page) {
  return page.$$eval("#spacer .row", rows => rows.map(row => ({
    element: Number(row.dataset.element),
    status: row.dataset.status,
    context: row.classList.contains("context"),
    expanded: row.getAttribute("aria-expanded"),
    changed: row.querySelector(".mark") !== null,
    below: row.dataset.below || "",
    name: row.querySelector(".name").textContent,
  })));
}

async function spacerRows(page) {
  return page.$eval("#spacer", spacer => parseFloat(spacer.style.height) / 22);
}

// The expected rows, from the data: the elements under open fathers, and, with a
// filter, those that match it and the fathers on their paths.
function expectedMatches(data, matches) {
  const E = data.elements, C = data.components;
  let count = 0;
  for (let i = 0; i < E.component.length; ++i) if (!E.folder[i] && matches(E.component[i], C)) ++count;
  return count;
}

async function checkLargePlan(browser, options) {
  const structure = path.join(options.work, "structure.json");
  fs.writeFileSync(structure, execFileSync(options.make, ["B", "12000"], { maxBuffer: 1 << 30 }));
  const file = path.join(options.work, "plan.html");
  const html = writePage(options.plan, [structure, "-c", "set i0 duplicate", "-c", "std-option 2 reuse"], file);
  const data = pageData(html);
  const E = data.elements, C = data.components, n = E.component.length;
  assert.ok(n >= 10000, "the plan has " + n + " elements");

  const page = await browser.newPage();
  const errors = [];
  page.on("pageerror", error => errors.push(error.message));
  await page.goto(pathToFileURL(file).href);
  await page.waitForSelector("#spacer .row");

  // Totals: every element that is no folder, counted per status, as the data says.
  const listed = E.folder.filter(f => !f).length;
  const totals = await page.textContent("#totals");
  assert.ok(totals.startsWith("total " + listed + ": "), totals);
  const reused = expectedMatches(data, (c, C) => C.status[c] === 2);
  assert.ok(reused > 0 && totals.includes("reuse " + reused), totals);
  const changed = expectedMatches(data, (c, C) => C.status[c] !== C.start[c]);
  assert.ok(changed > 0 && totals.endsWith("changed by the commands " + changed), totals);

  // At first, the copy root and its children.
  const children = i => E.parent.reduce((list, p, k) => (p === i ? list.concat(k) : list), []);
  const roots = E.parent.map((p, i) => (p < 0 ? i : -1)).filter(i => i >= 0);
  const firstShown = roots.length + roots.reduce((sum, r) => sum + children(r).length, 0);
  assert.equal(await spacerRows(page), firstShown);

  // Open the first closed node: its children follow it.
  let rows = await shownRows(page);
  const closed = rows.find(row => row.expanded === "false");
  assert.ok(closed, "no closed node among the first rows");
  await page.click(`#spacer .row[data-element="${closed.element}"] .twisty`);
  rows = await shownRows(page);
  const at = rows.findIndex(row => row.element === closed.element);
  assert.equal(rows[at].expanded, "true");
  const below = children(closed.element);
  assert.ok(below.length > 0);
  assert.deepEqual(rows.slice(at + 1, at + 1 + below.length).map(row => row.element), below);
  assert.equal(await spacerRows(page), firstShown + below.length);

  // All open: every element is a row of the list, and only those in view are in the
  // document; the last element can be scrolled to.
  await page.click("#expand");
  assert.equal(await spacerRows(page), n);
  rows = await shownRows(page);
  assert.ok(rows.length > 10 && rows.length < 200, rows.length + " rows in the document");
  await page.$eval("#tree", tree => { tree.scrollTop = tree.scrollHeight; });
  await page.waitForFunction(last => document.querySelector(`#spacer .row[data-element="${last}"]`) !== null, n - 1);
  await page.$eval("#tree", tree => { tree.scrollTop = 0; });
  await page.click("#collapse");
  assert.equal(await spacerRows(page), firstShown);

  // A closed row tells the statuses other than its own held below it, counted from the
  // data; an open one tells nothing.
  const statusesBelow = i => {
    const counts = new Map();
    const walk = e => {
      for (const k of children(e)) {
        if (!E.folder[k]) counts.set(C.status[E.component[k]], (counts.get(C.status[E.component[k]]) || 0) + 1);
        walk(k);
      }
    };
    walk(i);
    const own = E.folder[i] ? null : C.status[E.component[i]];
    return data.statuses.filter(s => s.value !== own && counts.get(s.value)).map(s => s.word + " " + counts.get(s.value)).join(", ");
  };
  rows = await shownRows(page);
  let marked = 0;
  for (const row of rows) {
    const expected = row.expanded === "false" ? statusesBelow(row.element) : "";
    assert.equal(row.below, expected, "element " + row.element);
    if (expected !== "") ++marked;
  }
  assert.ok(marked > 0, "no closed row holds other statuses below it");

  // A filter by status: only "reuse" checked. The rows that match are reused; the
  // others are the fathers on their paths, shown as context.
  for (const box of await page.$$("#legend input[type=checkbox]"))
    if ((await box.getAttribute("data-status")) !== "reuse") await box.uncheck();
  assert.equal(await page.textContent("#matches"), reused + " elements match");
  rows = await shownRows(page);
  assert.ok(rows.some(row => !row.context), "no reused row is in view");
  for (const row of rows) assert.ok(row.context || row.status === "reuse", JSON.stringify(row));
  for (const row of rows.filter(row => row.context))
    assert.ok(rows.some(other => E.parent[other.element] === row.element), "a context row with nothing below it");

  for (const box of await page.$$("#legend input[type=checkbox]")) await box.check();
  assert.equal(await page.textContent("#matches"), "");

  // A filter by "changed by the commands": some elements kept their status.
  assert.ok(changed < listed);
  await page.check("#changed");
  assert.equal(await page.textContent("#matches"), changed + " elements match");
  rows = await shownRows(page);
  assert.ok(rows.some(row => !row.context));
  for (const row of rows) assert.ok(row.context || row.changed, JSON.stringify(row));
  await page.uncheck("#changed");
  assert.equal(await page.textContent("#matches"), "");

  // A search by id: the deepest element's component, found below closed fathers.
  let deepest = 0;
  const depthOf = i => (E.parent[i] < 0 ? 0 : 1 + depthOf(E.parent[i]));
  for (let i = 0; i < n; ++i) if (!E.folder[i] && depthOf(i) > depthOf(deepest)) deepest = i;
  const id = C.id[E.component[deepest]];
  await page.fill("#search", id.toUpperCase());
  const found = expectedMatches(data, (c, C) => (C.id[c] + "\n" + (C.alias[c] || "")).toLowerCase().includes(id.toLowerCase()));
  assert.equal(await page.textContent("#matches"), found + " element" + (found === 1 ? "" : "s") + " match" +
               (found === 1 ? "es" : ""));
  rows = await shownRows(page);
  const hit = rows.find(row => row.element === deepest);
  assert.ok(hit && !hit.context, "the searched element is not shown");
  for (const row of rows.filter(row => !row.context))
    assert.ok(C.id[E.component[row.element]].toLowerCase().includes(id.toLowerCase()) ||
              (C.alias[E.component[row.element]] || "").toLowerCase().includes(id.toLowerCase()));

  // A search by alias finds the same element's component.
  const alias = C.alias[E.component[deepest]];
  await page.fill("#search", alias);
  assert.ok((await shownRows(page)).some(row => row.element === deepest && !row.context));

  // Its side panel.
  await page.click(`#spacer .row[data-element="${deepest}"]`);
  const c = E.component[deepest];
  assert.equal(await page.textContent("#detail-id"), C.id[c]);
  assert.equal(await page.textContent("#detail-alias"), alias);
  assert.equal(await page.textContent("#detail-reference"), C.reference[c][1] + " (" + C.reference[c][0] + ")");
  const words = ["duplicate", "reuse", "exclude"];
  assert.equal(await page.textContent("#detail-allowed"),
               words.map((w, k) => w + " " + (C.allowed[c] & (1 << k) ? "yes" : "no")).join(", "));
  // Its chain, built by the page from the changes' causes: as long as the tool's `why`
  // at the same place, with the same command, the same first and last causes, and one
  // line per change the data chains (and the command's target when it did not change).
  const lines = await page.$$eval("#why li", items => items.map(item => item.textContent));
  const Ch = data.changes;
  let links = 0, first = -1;
  for (let k = C.change[c]; k >= 0; k = Ch.cause[k]) { ++links; first = k; }
  assert.ok(links > 0, "the searched element has no change");
  const originLine = Ch.origin[first] >= 0 && Ch.origin[first] !== Ch.component[first] ? 1 : 0;
  assert.equal(lines.length, links + originLine);
  const why = spawnSync(options.plan, [structure, "-c", "set i0 duplicate", "-c", "std-option 2 reuse", "-c", "why " + id],
                        { maxBuffer: 1 << 30, encoding: "utf8" });
  const told = why.stdout.split("\n");
  const whyAt = told.findIndex(line => line === "> why " + id);
  assert.ok(whyAt >= 0, why.stdout.slice(-2000));
  const head = await page.textContent("#why-head");
  assert.ok(told[whyAt + 1].endsWith(" is " + head), told[whyAt + 1] + " / " + head);
  const toldLines = [];
  for (let k = whyAt + 2; k < told.length && told[k].startsWith("  "); ++k) toldLines.push(told[k]);
  assert.equal(lines.length, toldLines.length, toldLines.join("\n") + "\n--\n" + lines.join("\n"));
  const causeOf = line => line.slice(line.lastIndexOf("("));
  assert.equal(causeOf(lines[lines.length - 1]), causeOf(toldLines[toldLines.length - 1]));
  assert.equal(causeOf(lines[0]), causeOf(toldLines[0]));
  // Why not: one line for each status of the three it does not hold.
  const notLines = await page.$$eval("#why-not li", items => items.map(item => item.textContent));
  const others = ["duplicate", "reuse", "exclude"].filter((w, k) => C.status[c] !== k + 1);
  assert.deepEqual(notLines.map(line => line.slice(0, line.indexOf(":"))), others);
  assert.ok((await page.getAttribute(`#spacer .row[data-element="${deepest}"]`, "class")).includes("selected"));

  if (!desk.hasModule(html)) await desk.checkStatic(page);
  else await desk.showDecision(page);
  await page.screenshot({ path: options.screenshot });
  checkPng(options.screenshot, 1280, 720);
  assert.deepEqual(errors, []);
  await page.close();
}

// Names that are markup and script show as text, and none of them runs.
async function checkHostileNames(browser, options) {
  const file = path.join(options.work, "names.html");
  const html = writePage(options.plan, [path.join(options.data, "markup-names.json")], file);
  // Every script element the page opens is closed once (a desk page has more of them).
  assert.equal(html.split("</script>").length, html.split("<script").length, "a name ended a script element");
  assert.ok(!html.includes("<!--"));
  const page = await browser.newPage();
  await page.goto(pathToFileURL(file).href);
  await page.waitForSelector("#spacer .row");
  await page.click("#expand");
  const names = (await shownRows(page)).map(row => row.name);
  assert.deepEqual(names, ["</script><script>window.ran = 1</script><!--",
                           "<img src=x onerror=\"window.ran = 2\"> (&amp; <b>bold</b>)"]);
  await page.fill("#search", "<img");
  assert.equal(await page.textContent("#matches"), "1 element matches");
  assert.equal(await page.evaluate(() => window.ran), undefined);
  assert.equal(await page.$$eval("img, b", found => found.length), 0);
  await page.close();
}

async function main() {
  const options = {
    plan: argument("plan"), make: argument("make"), data: argument("data"), screenshot: argument("screenshot"),
    writePage,
  };
  const chromium = findChromium();
  if (!chromium) {
    console.log("SKIPPED: no Chromium on the PATH (Debian: apt-get install chromium; or set SORVEL_CHROMIUM)");
    return SKIP;
  }
  const { chromium: launcher } = loadPlaywright();
  options.work = fs.mkdtempSync(path.join(os.tmpdir(), "sorvel-plan-html-"));
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), "sorvel-plan-chromium-"));
  // The sandbox needs a user other than root.
  const root = typeof process.geteuid === "function" && process.geteuid() === 0;
  const context = await launcher.launchPersistentContext(profile, {
    executablePath: chromium,
    headless: true,
    chromiumSandbox: !root,
    viewport: { width: 1280, height: 720 },
    args: ["--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
           "--disable-component-update", "--disable-sync"],
  });
  const requests = [];
  context.on("request", request => requests.push(request.url()));
  try {
    await checkLargePlan(context, options);
    await checkHostileNames(context, options);
    await desk.checkDecisions(context, options, false);
    await desk.checkDecisions(context, options, true);
    await desk.checkKeys(context, options, false);
    await desk.checkKeys(context, options, true);
    await desk.checkMarkupNames(context, options, false);
    await desk.checkMarkupNames(context, options, true);
    await desk.checkFailures(context, options);
    await desk.checkModuleLoadFailure(context, options);
    // The downloads are Blob URLs the page made itself: no request leaves the page.
    const elsewhere = requests.filter(url => !url.startsWith("file://") && !url.startsWith("blob:file://"));
    assert.deepEqual(elsewhere, [], "the page asked for more than its file");
    assert.ok(requests.length >= 2);
  } finally {
    await context.close();
    fs.rmSync(profile, { recursive: true, force: true });
    fs.rmSync(options.work, { recursive: true, force: true });
  }
  console.log("plan-html: ok (screenshot " + options.screenshot + ")");
  return 0;
}

main().then(code => process.exit(code), error => {
  console.error(error && error.stack ? error.stack : error);
  process.exit(1);
});
