// The page's copy desk in headless Chromium: deciding, the changes' list, undo and redo,
// Try, the filter of what differs from the start, the keyboard and the ARIA tree, the
// downloads, and what the page says when the rules fail.
//
// The desk runs on window.sorvelDesk. Where the tool embedded its WebAssembly module in
// the page, the checks run on it; on every page, they also run on a stand-in installed
// by the test before the page's scripts: each call runs the native sorvel-plan with
// --format json on the same structure, with the page's commands and the steps kept so
// far, so that its answers are the tool's own. The stand-in can also be told to fail,
// which the real module cannot be made to do on purpose.
"use strict";

const assert = require("node:assert/strict");
const { spawnSync } = require("node:child_process");
const fs = require("node:fs");
const path = require("node:path");
const { pathToFileURL } = require("node:url");

const STEP = /^(set|force|std-option|after-simulate|setenv|unsetenv)(\s|$)/;
const UNDOABLE = /^(set|force|std-option|after-simulate)(\s|$)/;

function nativeJson(plan, structure, lines) {
  const args = ["--check-release", structure, ...lines.flatMap(line => ["-c", line]), "--format", "json"];
  const run = spawnSync(plan, args, { maxBuffer: 1 << 30, encoding: "utf8" });
  assert.ok(run.status === 0 || run.status === 1, "sorvel-plan " + lines.join(" | ") + ": " + run.stderr.slice(-2000));
  return JSON.parse(run.stdout);
}

// The stand-in of window.sorvelDesk, on the native tool. `faults`: {ready: message},
// {runFails: [text, message]} (a run whose line contains the text rejects), {planFails:
// true} (every plan() after a rejected run rejects too), {failedOutcome: text}.
class NativeDesk {
  constructor(plan, structure, commands, faults = {}) {
    Object.assign(this, { plan, structure, commands, faults, kept: [], undone: [], broken: false });
  }
  lines(extra = []) { return [...this.commands, ...this.kept, ...extra]; }
  last(line) {
    const doc = nativeJson(this.plan, this.structure, this.lines([line]));
    return doc.commands[doc.commands.length - 1];
  }
  planNow() { return nativeJson(this.plan, this.structure, this.lines()).plan; }
  copyNow() { return nativeJson(this.plan, this.structure, this.lines()).copy; }
  call(op, line) {
    if (op === "ready") {
      if (this.faults.ready) throw new Error(this.faults.ready);
      return true;
    }
    if (op === "plan") {
      if (this.broken && this.faults.planFails) throw new Error("the module is gone");
      return this.planNow();
    }
    if ((op === "run" || op === "try") && this.faults.runFails && line.includes(this.faults.runFails[0])) {
      this.broken = true;
      throw new Error(this.faults.runFails[1]);
    }
    if ((op === "run" || op === "try") && this.faults.failedOutcome && line.includes(this.faults.failedOutcome))
      return { command: line, origin: "page", result: "0x80004005", message: "the platform failed", outcome: "failed" };
    if (op === "run") {
      const entry = this.last(line);
      if (STEP.test(line)) { this.kept.push(line); this.undone = []; }
      return entry;
    }
    if (op === "try") return this.last(line);
    if (op === "undo" || op === "redo") {
      const from = op === "undo" ? this.kept : this.undone, to = op === "undo" ? this.undone : this.kept;
      let k = from.length - 1;
      while (k >= 0 && !UNDOABLE.test(from[k])) --k;
      if (k < 0) return { ok: false };
      const before = this.planNow();
      to.push(...from.splice(k));
      const plan = this.planNow();
      const changed = plan.components.filter((c, i) => before.components[i] && before.components[i].status !== c.status)
          .map(c => c.id);
      return { ok: true, plan, changed };
    }
    if (op === "copy") return this.copyNow();
    if (op === "script") return this.lines().join("\n") + "\n";
    if (op === "structure") return this.faults.structure === undefined ? null : this.faults.structure;
    throw new Error("no such call " + op);
  }
}

// Installs the stand-in in a page before its scripts run.
async function installNativeDesk(page, native) {
  await page.exposeFunction("__sorvelNativeDesk", (op, line) => {
    try {
      return JSON.stringify({ value: native.call(op, line) });
    } catch (error) {
      return JSON.stringify({ error: error.message });
    }
  });
  await page.addInitScript(() => {
    const call = (op, line) => Promise.resolve().then(() => window.__sorvelNativeDesk(op, line || "")).then(text => {
      const answer = JSON.parse(text);
      if ("error" in answer) throw new Error(answer.error);
      return answer.value;
    });
    window.sorvelDesk = {
      ready: call("ready"),
      run: line => call("run", line), tryRun: line => call("try", line), plan: () => call("plan"), copy: () => call("copy"),
      undo: () => call("undo"), redo: () => call("redo"), script: () => call("script"), structure: () => call("structure"),
    };
  });
}

const hasModule = html => html.includes('id="sorvel-desk-module"');

// A page for the stand-in: written without the module (SORVEL_DESK_MODULE names no
// file), so that the stand-in is the page's only window.sorvelDesk.
function writeStaticPage(options, args, file) {
  const html = options.writePage(options.plan, args, file, { SORVEL_DESK_MODULE: path.join(options.work, "no-module.js") });
  assert.ok(!hasModule(html), "the page embeds a module");
  return html;
}

async function openDesk(browser, file, native) {
  const page = await browser.newPage();
  const errors = [];
  page.on("pageerror", error => errors.push(error.message));
  if (native) await installNativeDesk(page, native);
  await page.goto(pathToFileURL(file).href);
  await page.waitForSelector("#spacer .row");
  page.errors = errors;
  return page;
}

// Takes an action (a key, a click) and waits until the desk has finished it; then what
// the outcome panel says.
async function act(page, doIt) {
  const before = await page.evaluate(() => Number(document.getElementById("desk-state").dataset.actions || 0));
  await doIt();
  await page.waitForFunction(n => Number(document.getElementById("desk-state").dataset.actions || 0) > n, before);
  return page.evaluate(() => ({
    command: ((document.querySelector("#desk-outcome .command") || {}).textContent || "").replace(/^> /, ""),
    said: (document.getElementById("desk-said") || {}).textContent || "",
    outcome: (document.getElementById("desk-said") || { dataset: {} }).dataset.outcome,
    lines: [...document.querySelectorAll("#desk-changes tr")].map(tr => [...tr.cells].map(td => td.textContent).join("  ")),
    more: (document.getElementById("desk-more") || {}).textContent || "",
    totals: (document.getElementById("desk-totals") || {}).textContent || "",
    tried: document.getElementById("desk-tried") !== null,
  }));
}
const press = (page, key) => act(page, () => page.keyboard.press(key));

// Steps back (or forward) with the keys until there is nothing left; how many steps.
async function stepAll(page, redo) {
  for (let steps = 0; steps < 100; ++steps) {
    const told = await press(page, redo ? "Control+Shift+z" : "Control+z");
    if (told.said === (redo ? "Nothing to redo." : "Nothing to undo.")) return steps;
    assert.ok(told.command.startsWith(redo ? "redo " : "undo "), JSON.stringify(told));
  }
  throw new Error("no end to the steps");
}

const ready = page => page.waitForFunction(() => /ready/.test(document.getElementById("desk-state").textContent));

// The page's marks against the module's store: every row in the document shows its
// component's stored status, and the totals count the store's statuses over the plan's
// lines (the plans here are small enough for every row to be in the document).
async function checkMarks(page, plan) {
  const byId = new Map(plan.components.map(c => [c.id, c]));
  const shown = await page.$$eval("#spacer .row", rows => rows.map(row => ({
    status: row.dataset.status, element: Number(row.dataset.element) })));
  assert.ok(shown.length > 0);
  const counts = new Map();
  let listed = 0;
  for (const element of plan.elements) {
    if (element.folder) continue;
    ++listed;
    const name = byId.get(element.component).statusName;
    counts.set(name, (counts.get(name) || 0) + 1);
  }
  for (const row of shown) {
    const element = plan.elements[row.element];
    if (element.folder) assert.equal(row.status, "folder");
    else assert.equal(row.status, byId.get(element.component).statusName, "element " + row.element);
  }
  const totals = await page.textContent("#totals");
  assert.ok(totals.startsWith("total " + listed + ": "), totals);
  for (const [name, count] of counts) assert.ok(totals.includes(name + " " + count), totals + " / " + name);
}

async function pagePlan(page) {
  return page.evaluate(() => window.sorvelDesk.plan());
}

async function selectComponent(page, id) {
  const element = await page.evaluate(id => {
    const row = [...document.querySelectorAll("#spacer .row")].find(r => r.dataset.element !== undefined &&
        r.querySelector(".name") && r.dataset.component === id);
    return row ? Number(row.dataset.element) : -1;
  }, id);
  assert.ok(element >= 0, "no row of " + id);
  await page.click(`#spacer .row[data-element="${element}"] .name`);
  await page.waitForFunction(id => {
    const detail = document.getElementById("detail-id");
    return detail && detail.textContent === id && document.getElementById("desk-actions");
  }, id);
  return element;
}

// The tool's change lines after a command, from its text output: "place  from -> to  (cause)"
// with the blanks collapsed, then the totals line.
function toolLines(plan, structure, lines, line) {
  const run = spawnSync(plan, [structure, ...[...lines, line].flatMap(l => ["-c", l])], { encoding: "utf8" });
  const out = run.stdout.split("\n");
  const at = out.lastIndexOf("> " + line);
  assert.ok(at >= 0, run.stdout);
  const result = [];
  for (let k = at + 2; k < out.length && out[k].startsWith("  ") && !out[k].startsWith("    "); ++k)
    result.push(out[k].trim().replace(/\s+/g, " "));
  return result;
}
const collapse = text => text.trim().replace(/\s+/g, " ");

async function allowedButtons(page) {
  return page.$$eval("#desk-actions button", buttons => buttons.map(b => [b.dataset.status, !b.disabled]));
}

// Deciding, the lists, undo and redo, Try, the filter, the keys and the downloads, on
// the sample. `real`: the page's own module; else the stand-in.
async function checkDecisions(browser, options, real) {
  const sample = path.join(options.work, "sample.json");
  fs.writeFileSync(sample, spawnSync(options.plan, ["--print-sample"], { encoding: "utf8" }).stdout);
  const commands = ["set bike duplicate"];
  const file = path.join(options.work, real ? "desk-real.html" : "desk.html");
  const args = [sample, ...commands.flatMap(c => ["-c", c])];
  const html = real ? options.writePage(options.plan, args, file) : writeStaticPage(options, args, file);
  if (real && !hasModule(html)) {
    console.log("SKIPPED: the desk on the real module: this sorvel-plan embeds no WebAssembly module (build it: see docs/sorvel-plan.md)");
    return;
  }
  const native = real ? null : new NativeDesk(options.plan, sample, commands);
  const page = await openDesk(browser, file, native);
  // The policy allows inline code, and WebAssembly's compilation on a desk page: nothing
  // more, so that the page can fetch nothing (its downloads are Blob URLs it makes).
  assert.equal(await page.getAttribute('meta[http-equiv="Content-Security-Policy"]', "content"),
               "default-src 'none'; style-src 'unsafe-inline'; script-src 'unsafe-inline'" +
               (real ? " 'wasm-unsafe-eval'" : ""));
  await ready(page);
  await page.click("#expand");
  const startPlan = await pagePlan(page);
  await checkMarks(page, startPlan);
  const name = real ? "the module" : "the stand-in";

  // The actions are enabled as the allowed query answers: all three on the bike, only
  // duplicate on the clearance check, duplicate and reuse on the manual.
  for (const id of ["bike", "manual.1", "check.1"]) {
    await selectComponent(page, id);
    const allowed = startPlan.components.find(c => c.id === id).allowed;
    await page.waitForFunction(() => document.querySelector("#desk-why-chain, #desk-why-head.desk-error"));
    assert.deepEqual(await allowedButtons(page), [["duplicate", allowed.duplicate], ["reuse", allowed.reuse],
                                                  ["exclude", allowed.exclude]], id + " on " + name);
    // Why from the rules, beside the page's own chain.
    assert.equal(await page.textContent("#why-title"), "Why, as the page was written");
    const chain = await page.$$eval("#desk-why-chain li", items => items.map(i => i.textContent));
    const why = nativeJson(options.plan, sample, [...commands, "why " + id]).commands.pop().answer;
    assert.equal(chain.length, why.chain.length, id);
    assert.ok((await page.textContent("#desk-why-head")).includes("from set bike duplicate"), id);
  }
  assert.equal(await page.$("#desk-actions button.force"), null);

  // A refusal: the clearance check cannot be reused; its button is disabled, and the
  // key asks the rules, which refuse with the library's message.
  await page.focus("#tree");
  let told = await press(page, "r");
  assert.equal(told.command, 'set "check.1" reuse');
  assert.equal(told.outcome, "refused");
  assert.equal(told.said, "refused: \"Clearance check\" is a validation object: the copy can neither reuse nor exclude it.");
  await checkMarks(page, await pagePlan(page));

  // A decision: the front wheel reused. Its changes are marked in the tree and listed as
  // the tool lists them, with their causes and totals.
  await selectComponent(page, "front");
  told = await act(page, () => page.click('#desk-actions button[data-status="reuse"]'));
  assert.equal(told.command, 'set "front" reuse');
  const expected = toolLines(options.plan, sample, commands, 'set "front" reuse');
  assert.deepEqual([...told.lines.map(collapse), told.totals], expected.filter(l => !l.startsWith("note:")),
                   "the change list on " + name);
  assert.equal(told.totals, "7 changed: reuse 2, reused-in-place 5");
  let plan = await pagePlan(page);
  await checkMarks(page, plan);
  const decided = await page.$$eval("#spacer .row.decided", rows => rows.map(r => r.dataset.component));
  const changedIds = nativeJson(options.plan, sample, [...commands, 'set "front" reuse']).commands.pop()
      .changes.map(c => c.component);
  assert.deepEqual([...new Set(decided)].sort(), [...new Set(changedIds)].sort());

  // A hold-back: the rim's fathers are the reused wheels; each is a link that selects it.
  await selectComponent(page, "rim.1");
  told = await press(page, "e");
  assert.equal(told.command, 'set "rim.1" exclude');
  assert.equal(told.outcome, "held back");
  const fathers = await page.$$eval("#desk-said button.father", links => links.map(l => [l.textContent, l.dataset.component]));
  assert.deepEqual(fathers, [["Front wheel", "front"], ["Rear wheel", "rear"]]);
  await page.click('#desk-said button.father[data-component="rear"]');
  assert.equal(await page.textContent("#detail-id"), "rear");

  // A bulk pass: std-option 1 reuse, as in the tool.
  await page.fill("#desk-selector", "1");
  await page.selectOption("#desk-std-status", "reuse");
  told = await act(page, () => page.click("#desk-std"));
  assert.equal(told.command, "std-option 1 reuse");
  assert.deepEqual([...told.lines.map(collapse), told.totals],
                   toolLines(options.plan, sample, [...commands, 'set "front" reuse', 'set "rim.1" exclude'],
                             "std-option 1 reuse"));
  await checkMarks(page, await pagePlan(page));
  told = await act(page, () => page.click("#desk-after-simulate"));
  assert.equal(told.command, "after-simulate");
  const endPlan = await pagePlan(page);
  await checkMarks(page, endPlan);

  // The filter of what differs from the start.
  const differs = endPlan.elements.filter(e => !e.folder && endPlan.components.find(c => c.id === e.component).status !==
                                               startPlan.components.find(c => c.id === e.component).status).length;
  assert.ok(differs > 0);
  assert.equal(await page.textContent("#desk-differs-count"), String(differs));
  await page.check("#desk-differs");
  assert.equal(await page.textContent("#matches"), differs + " elements match");
  await page.uncheck("#desk-differs");

  // Try keeps nothing: the changes are shown as tried, the store and the marks stay.
  await selectComponent(page, "frame.1");
  await page.click("#desk-try");
  told = await press(page, "e");
  assert.equal(told.command, 'set "frame.1" exclude');
  assert.ok(told.tried && told.lines.length > 0);
  assert.ok((await page.$$("#spacer .row.tried")).length > 0);
  assert.deepEqual(await pagePlan(page), endPlan);
  await checkMarks(page, endPlan);
  await page.click("#desk-try");

  // Downloads: the script replays in the native tool to the same plan; the JSON document
  // carries that plan.
  const [scriptDownload] = await Promise.all([page.waitForEvent("download"), page.click("#desk-download-script")]);
  const script = path.join(options.work, "decisions.txt");
  await scriptDownload.saveAs(script);
  assert.equal(fs.readFileSync(script, "utf8"), await page.evaluate(() => window.sorvelDesk.script()));
  const replay = spawnSync(options.plan, ["--check-release", sample, "-s", script, "--format", "json"],
                           { maxBuffer: 1 << 30, encoding: "utf8" });
  assert.equal(replay.status, 0, replay.stderr);
  assert.deepEqual(JSON.parse(replay.stdout).plan, endPlan, "the script replays to the page's plan");
  const [jsonDownload] = await Promise.all([page.waitForEvent("download"), page.click("#desk-download-json")]);
  const documentFile = path.join(options.work, "plan.json");
  await jsonDownload.saveAs(documentFile);
  const document_ = JSON.parse(fs.readFileSync(documentFile, "utf8"));
  assert.equal(document_.formatVersion, 5);
  assert.deepEqual(document_.plan, endPlan);
  assert.deepEqual(document_.copy, JSON.parse(replay.stdout).copy, "the document's copy is the replay's");
  assert.deepEqual(document_.commands.map(c => c.command),
                   ['set "check.1" reuse', 'set "front" reuse', 'set "rim.1" exclude', "std-option 1 reuse", "after-simulate"]);
  // The structure with its decisions, where the desk gives one: it loads in the native
  // tool to the page's statuses.
  const structureText = await page.evaluate(() => window.sorvelDesk.structure());
  assert.equal(await page.isVisible("#desk-download-structure"), structureText !== null);
  assert.ok(!real || structureText !== null, "the module gives no structure for a structure file");
  if (structureText !== null) {
    const [structureDownload] = await Promise.all([page.waitForEvent("download"), page.click("#desk-download-structure")]);
    const saved = path.join(options.work, "decided.json");
    await structureDownload.saveAs(saved);
    assert.equal(fs.readFileSync(saved, "utf8"), structureText);
    const loaded = nativeJson(options.plan, saved, ["show"]).plan;
    const statusOf = plan => new Map(plan.components.filter(c => !c.id.startsWith("#")).map(c => [c.id, c.status]));
    assert.deepEqual(statusOf(loaded), statusOf(endPlan), "the structure with its decisions loads to the page's plan");
  }

  // Undo every step with Ctrl+Z: the start's plan and marks exactly; redo them all.
  const stepsMade = await stepAll(page, false);
  assert.ok(stepsMade >= 4, stepsMade + " steps undone");
  plan = await pagePlan(page);
  assert.deepEqual(plan, startPlan, "undo restores the start on " + name);
  await checkMarks(page, plan);
  assert.equal(await page.textContent("#desk-differs-count"), "0");
  assert.equal(await stepAll(page, true), stepsMade);
  plan = await pagePlan(page);
  assert.deepEqual(plan, endPlan, "redo restores the end on " + name);
  await checkMarks(page, plan);
  assert.equal(await page.textContent("#desk-differs-count"), String(differs));
  assert.deepEqual(page.errors, []);
  await page.close();
}

// Writes the page of a run for the real module (null where the tool embeds none) or
// for the stand-in, and opens it.
async function openFor(browser, options, real, args, name, commands) {
  const file = path.join(options.work, name + (real ? "-real" : "") + ".html");
  if (!real) {
    writeStaticPage(options, args, file);
    return openDesk(browser, file, new NativeDesk(options.plan, args[0], commands));
  }
  if (!hasModule(options.writePage(options.plan, args, file))) {
    console.log("SKIPPED: " + name + " on the real module: this sorvel-plan embeds no WebAssembly module");
    return null;
  }
  return openDesk(browser, file, null);
}

// The keyboard and the ARIA tree.
async function checkKeys(browser, options, real) {
  const sample = path.join(options.work, "sample.json");
  const commands = ["set bike duplicate"];
  const page = await openFor(browser, options, real, [sample, ...commands.flatMap(c => ["-c", c])], "keys", commands);
  if (!page) return;
  await ready(page);
  assert.equal(await page.getAttribute("#tree", "role"), "tree");
  await page.focus("#tree");
  const state = () => page.evaluate(() => {
    const row = document.querySelector("#spacer .row.selected");
    const tree = document.getElementById("tree");
    return row && { element: Number(row.dataset.element), id: row.dataset.component, level: row.getAttribute("aria-level"),
                    expanded: row.getAttribute("aria-expanded"), selected: row.getAttribute("aria-selected"),
                    role: row.getAttribute("role"), active: tree.getAttribute("aria-activedescendant") === row.id,
                    outline: getComputedStyle(row).outlineStyle };
  });
  await page.keyboard.press("ArrowDown");
  let at = await state();
  assert.deepEqual([at.id, at.level, at.expanded, at.selected, at.role, at.active], ["bike", "1", "true", "true", "treeitem", true]);
  assert.notEqual(at.outline, "none", "the focused row shows its focus");
  await page.keyboard.press("ArrowDown");
  at = await state();
  assert.equal(at.level, "2");
  const frame = at.element;
  assert.equal(at.expanded, "false");
  await page.keyboard.press("ArrowRight");
  at = await state();
  assert.deepEqual([at.element, at.expanded], [frame, "true"]);
  await page.keyboard.press("ArrowRight");
  at = await state();
  assert.equal(at.level, "3", "Right on an open node goes to its first child");
  await page.keyboard.press("ArrowLeft");
  at = await state();
  assert.deepEqual([at.element, at.expanded], [frame, "true"]);
  await page.keyboard.press("ArrowLeft");
  assert.equal((await state()).expanded, "false");
  await page.keyboard.press("Enter");
  assert.equal((await state()).expanded, "true");
  const others = await page.$$eval("#spacer .row:not(.selected)", rows => rows.every(r => r.getAttribute("aria-selected") === "false"));
  assert.ok(others);
  // d decides; f, then d, forces; both shown in the page.
  await page.keyboard.press("ArrowLeft");
  let told = await press(page, "r");
  assert.deepEqual([told.command, told.outcome], ['set "frame.1" reuse', "ok"]);
  told = await press(page, "d");
  assert.deepEqual([told.command, told.outcome], ['set "frame.1" duplicate', "ok"]);
  await selectComponent(page, "paint.1");
  await page.keyboard.press("f");
  assert.equal(await page.getAttribute("#desk-force", "aria-pressed"), "true");
  assert.ok(await page.isVisible("#desk-overrides"));
  assert.equal((await page.$$("#desk-actions button.force:not([disabled])")).length, 3);
  told = await press(page, "d");
  assert.deepEqual([told.command, told.outcome], ['force "paint.1" duplicate', "ok"]);
  assert.equal(await page.getAttribute("#desk-force", "aria-pressed"), "false", "force is for one decision");
  const forced = await pagePlan(page);
  await checkMarks(page, forced);
  // t tries, k keeps the trial.
  await page.keyboard.press("t");
  assert.equal(await page.getAttribute("#desk-try", "aria-pressed"), "true");
  told = await press(page, "e");
  assert.deepEqual([told.command, told.tried], ['set "paint.1" exclude', true]);
  assert.deepEqual(await pagePlan(page), forced);
  await checkMarks(page, forced);
  told = await press(page, "k");
  assert.deepEqual([told.command, told.tried, told.outcome], ['set "paint.1" exclude', false, "ok"]);
  assert.notDeepEqual(await pagePlan(page), forced);
  await checkMarks(page, await pagePlan(page));
  await page.keyboard.press("t");
  // Undo by the keyboard, four steps back to the start.
  assert.equal(await stepAll(page, false), 4);
  await checkMarks(page, await pagePlan(page));
  assert.equal(await page.textContent("#desk-differs-count"), "0");
  assert.deepEqual(page.errors, []);
  await page.close();
}

// What the page says when the rules fail (on the stand-in, which can be told to): a
// structure they cannot load, a call that fails (out of memory), then the rules gone.
async function checkFailures(browser, options) {
  const sample = path.join(options.work, "sample.json");
  const file = path.join(options.work, "faults.html");
  const commands = ["set bike duplicate"];
  writeStaticPage(options, [sample, ...commands.flatMap(c => ["-c", c])], file);

  // Without window.sorvelDesk the page is the static one.
  let page = await openDesk(browser, file, null);
  await page.click("#spacer .row .name");
  await checkStatic(page);
  await page.close();

  page = await openDesk(browser, file, new NativeDesk(options.plan, sample, commands,
                                                          { ready: "the structure could not be loaded: line 3: bad" }));
  await page.waitForSelector("#desk-error");
  assert.equal(await page.textContent("#desk-error"),
               "The rules could not start: the structure could not be loaded: line 3: bad. The page shows the plan as it was written.");
  assert.ok(await page.isDisabled("#desk-undo"));
  await page.click("#expand");
  await page.click("#spacer .row .name");
  assert.equal(await page.$("#desk-actions"), null, "no actions without the rules");
  await page.close();

  const native = new NativeDesk(options.plan, sample, commands,
                                { runFails: ["exclude", "out of memory"], planFails: false, failedOutcome: "force" });
  page = await openDesk(browser, file, native);
  await ready(page);
  await page.click("#expand");
  const before = native.planNow();
  await selectComponent(page, "frame.1");
  await page.keyboard.press("f");
  let told = await press(page, "r");
  assert.equal(told.command, 'force "frame.1" reuse');
  assert.equal(told.said, "failed (0x80004005): the platform failed");
  await press(page, "e");
  assert.equal(await page.textContent("#desk-error"), "The call failed: out of memory");
  await checkMarks(page, before);
  // The rules gone: the plan cannot be read again; the page keeps its last plan.
  native.faults.planFails = true;
  await press(page, "e");
  assert.ok(await page.isVisible("#desk-stopped"));
  assert.ok((await page.textContent("#desk-state")).includes("the page keeps the last consistent plan"));
  assert.ok(await page.isDisabled("#desk-std"));
  await checkMarks(page, before);
  await page.close();
}

// Markup, "</script>" and U+2028 in names stay text in the desk's lists too, and the
// commands that name them run.
async function checkMarkupNames(browser, options, real) {
  const lineSeparator = path.join(options.work, "line-separator.json");
  fs.writeFileSync(lineSeparator, JSON.stringify({
    references: [{ id: "t\u2028op", alias: "A\u2028B </script>" }, { id: "p", alias: "Part" }],
    instances: [{ id: "p.1", alias: "Part\u2028.1", of: "p", in: "t\u2028op" }],
    window: { root: "t\u2028op" } }));
  const cases = [[path.join(options.data, "markup-names.json"), "</script><script>window.ran = 1</script><!--"],
                 [lineSeparator, "A\u2028B </script>/Part\u2028.1"]];
  for (const [structure, shown] of cases) {
    const rootId = JSON.parse(fs.readFileSync(structure, "utf8")).references[0].id;
    const page = await openFor(browser, options, real, [structure], "names-desk", []);
    if (!page) return;
    await ready(page);
    await page.click("#expand");
    await selectComponent(page, rootId);
    const told = await press(page, "d");
    assert.equal(told.command, "set " + JSON.stringify(rootId) + " duplicate");
    assert.equal(told.outcome, "ok");
    assert.ok(told.lines.some(line => line.includes(shown)), told.lines.join("\n"));
    assert.equal(await page.evaluate(() => window.ran), undefined);
    assert.equal(await page.$$eval("img, b", found => found.length), 0);
    assert.deepEqual(page.errors, []);
    await page.close();
  }
}

// The real module on a structure it cannot load: the page's packed structure replaced
// by a file that is no structure. The page says why and stays the plan as written.
async function checkModuleLoadFailure(browser, options) {
  const sample = path.join(options.work, "sample.json");
  const file = path.join(options.work, "broken-real.html");
  const html = options.writePage(options.plan, [sample], file);
  if (!hasModule(html)) {
    console.log("SKIPPED: a structure the real module cannot load: this sorvel-plan embeds no WebAssembly module");
    return;
  }
  const open = /(<script[^>]*id="sorvel-desk-structure"[^>]*>)([^<]*)(<\/script>)/;
  assert.ok(open.test(html), "no packed structure in the page");
  const broken = require("node:zlib").gzipSync('{"references": 1}').toString("base64");
  fs.writeFileSync(file, html.replace(open, (all, start, body, end) => start + broken + end));
  const page = await openDesk(browser, file, null);
  await page.waitForSelector("#desk-error");
  const said = await page.textContent("#desk-error");
  assert.ok(said.startsWith("The rules could not start: the structure could not be loaded: "), said);
  assert.ok(said.includes("references"), said);
  assert.equal(await page.$("#desk-actions"), null);
  await page.close();
}

// On a desk page, a decision on the selected component, for the screenshot: its changes
// listed, marked in the tree, and the rules' why.
async function showDecision(page) {
  await ready(page);
  const told = await press(page, "d");
  assert.equal(told.outcome, "ok", JSON.stringify(told));
  await page.waitForSelector("#desk-why-chain");
}

// The static page: without window.sorvelDesk, none of the desk shows.
async function checkStatic(page) {
  assert.equal(await page.$("#desk-bar"), null);
  assert.equal(await page.$("#desk-actions"), null);
}

module.exports = { showDecision, checkDecisions, checkKeys, checkFailures, checkMarkupNames, checkModuleLoadFailure, checkStatic, hasModule };
