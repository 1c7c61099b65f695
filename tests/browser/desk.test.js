// The desk page's module in headless Chromium, driven with playwright-core: on
// generated structures, random command lines run through window.sorvelDesk.run and
// through the native tool's --format json must agree after every line (the command's
// entry, its result and outcome, and every component's status); undo after all the
// steps restores the starting plan exactly and redo the end; the script the page gives
// and the structure with its decisions replay in the native tool to the same plan; a
// page whose structure is damaged says
// why; and no page asks for anything but its own file.
//
//   node desk.test.js --plan SORVEL_PLAN --make SORVEL_MAKE_STRUCTURE
//
// It needs a sorvel-plan that embeds the desk module (built with Emscripten): without
// one, it says so and exits 77 (skipped), unless SORVEL_REQUIRE_DESK is set (the CI
// run), when that is a failure. Chromium as in plan-html.test.js.
"use strict";

const assert = require("node:assert/strict");
const { execFileSync, spawnSync } = require("node:child_process");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const { pathToFileURL } = require("node:url");

const { SKIP, argument, findChromium } = require("./common.js");

// A small seeded generator, so that a failure can be run again.
function random(seed) {
  let state = seed >>> 0;
  return (n) => {
    state = (state * 1664525 + 1013904223) >>> 0;
    return state % n;
  };
}

function tool(plan, args) {
  const run = spawnSync(plan, ["--check-release", ...args], { maxBuffer: 1 << 30, encoding: "utf8" });
  assert.ok(run.status === 0 || run.status === 1, "sorvel-plan " + args.join(" ") + " failed:\n" + run.stderr);
  return run;
}

function statuses(plan) {
  const byId = {};
  for (const component of plan.components) byId[component.id] = [component.status, component.allowed];
  return byId;
}

// Two plans' statuses, over the components both list (a plan lists what the commands
// run so far touched as well; the store as a whole is the native desk test's).
function sameStatuses(a, b, message) {
  const A = statuses(a), B = statuses(b);
  const common = Object.keys(A).filter(id => id in B);
  const held = new Set(a.elements.map(element => element.component));
  assert.ok([...held].every(id => id in A && id in B), message + ": an element's component is not listed");
  for (const id of common) assert.deepEqual(A[id], B[id], message + ": " + id);
}

function withoutOrigin(entry) {
  const { origin, ...rest } = entry;
  return rest;
}

function commandsFor(structure, pick, count) {
  const ids = [...structure.references.map(r => r.id), ...(structure.instances || []).map(i => i.id)];
  const statusWords = ["duplicate", "reuse", "exclude"];
  const lines = [];
  for (let k = 0; k < count; ++k) {
    const id = ids[pick(ids.length)];
    const status = statusWords[pick(3)];
    switch (pick(10)) {
      case 0: lines.push("force " + id + " " + status); break;
      case 1: lines.push("std-option " + (1 + pick(2)) + " " + status); break;
      case 2: lines.push("after-simulate"); break;
      case 3: lines.push("why " + id); break;
      case 4: lines.push("allowed " + id); break;
      case 5: lines.push("why-not " + id + " " + status); break;
      default: lines.push("set " + id + " " + status); break;
    }
  }
  return lines;
}

const STEP = /^(set|force|std-option|after-simulate)\b/;

async function openDesk(context, file) {
  const page = await context.newPage();
  const errors = [];
  page.on("pageerror", error => errors.push(error.message));
  // (a request the page's policy refuses shows only here)
  page.on("console", message => { if (message.type() === "error") errors.push(message.text()); });
  await page.goto(pathToFileURL(file).href);
  await page.evaluate(() => window.sorvelDesk.ready);
  return { page, errors };
}

async function checkAgreement(context, options, family, size, seed) {
  const pick = random(seed);
  const file = path.join(options.work, `structure-${family}-${size}-${seed}.json`);
  fs.writeFileSync(file, execFileSync(options.make, [family, String(size), String(seed)], { maxBuffer: 1 << 30 }));
  const structure = JSON.parse(fs.readFileSync(file, "utf8"));
  const start = seed % 2 ? ["set top duplicate"] : [];
  const startArgs = start.flatMap(line => ["-c", line]);
  const page = path.join(options.work, `page-${seed}.html`);
  fs.writeFileSync(page, tool(options.plan, [file, ...startArgs, "--format", "html"]).stdout);

  const lines = commandsFor(structure, pick, 12);
  // The native run: each line followed by show, whose entry carries the plan.
  const native = JSON.parse(tool(options.plan, [file, ...startArgs, ...lines.flatMap(line => ["-c", line, "-c", "show"]),
                                                "--format", "json"]).stdout);
  const entries = native.commands.slice(start.length);
  assert.equal(entries.length, 2 * lines.length);

  const { page: desk, errors } = await openDesk(context, page);
  const first = await desk.evaluate(() => window.sorvelDesk.plan());
  for (let k = 0; k < lines.length; ++k) {
    const line = lines[k];
    const answer = await desk.evaluate(line => window.sorvelDesk.run(line), line);
    assert.deepEqual(withoutOrigin(answer), withoutOrigin(entries[2 * k]), "the entry of " + line);
    const plan = await desk.evaluate(() => window.sorvelDesk.plan());
    assert.deepEqual(statuses(plan), statuses(entries[2 * k + 1].plan), "the statuses after " + line);
    assert.deepEqual(plan.elements, entries[2 * k + 1].plan.elements);
  }
  const end = await desk.evaluate(() => window.sorvelDesk.plan());

  const steps = lines.filter(line => STEP.test(line)).length;
  for (let k = 0; k < steps; ++k) assert.ok((await desk.evaluate(() => window.sorvelDesk.undo())).ok, "undo " + k);
  assert.equal((await desk.evaluate(() => window.sorvelDesk.undo())).ok, false);
  sameStatuses(await desk.evaluate(() => window.sorvelDesk.plan()), first, "undo to the start");
  for (let k = 0; k < steps; ++k) assert.ok((await desk.evaluate(() => window.sorvelDesk.redo())).ok, "redo " + k);
  assert.equal((await desk.evaluate(() => window.sorvelDesk.redo())).ok, false);
  sameStatuses(await desk.evaluate(() => window.sorvelDesk.plan()), end, "redo to the end");

  // Two steps undone, then the script: it leaves them out and replays to the same plan.
  await desk.evaluate(async () => { await window.sorvelDesk.undo(); await window.sorvelDesk.undo(); });
  const kept = await desk.evaluate(() => window.sorvelDesk.plan());
  const script = await desk.evaluate(() => window.sorvelDesk.script());
  const scriptFile = path.join(options.work, `script-${seed}.txt`);
  fs.writeFileSync(scriptFile, script);
  const replayed = JSON.parse(tool(options.plan, [file, "-s", scriptFile, "--format", "json"]).stdout);
  sameStatuses(replayed.plan, kept, "the script replays:\n" + script);

  // A try answers and keeps nothing.
  const before = await desk.evaluate(() => window.sorvelDesk.plan());
  const tried = await desk.evaluate(() => window.sorvelDesk.tryRun("set top exclude"));
  assert.ok("outcome" in tried);
  sameStatuses(await desk.evaluate(() => window.sorvelDesk.plan()), before, "a try keeps nothing");
  // A line the desk cannot run rejects with its message.
  const refused = await desk.evaluate(() => window.sorvelDesk.run("frobnicate").then(() => "", e => e.message));
  assert.match(refused, /frobnicate/);
  // The structure with its decisions loads in the native tool to the same plan.
  const decided = path.join(options.work, `decided-${seed}.json`);
  fs.writeFileSync(decided, await desk.evaluate(() => window.sorvelDesk.structure()));
  sameStatuses(JSON.parse(tool(options.plan, [decided, "--format", "json"]).stdout).plan, before, "the structure");
  assert.deepEqual(errors, []);
  await desk.close();
  return lines.length;
}

async function checkDamagedStructure(context, options) {
  const file = path.join(options.work, "damaged.html");
  const html = tool(options.plan, ["--format", "html"]).stdout;
  const open = 'id="sorvel-desk-structure" data-encoding="gzip base64">';
  const at = html.indexOf(open) + open.length;
  fs.writeFileSync(file, html.slice(0, at) + "AAAA" + html.slice(html.indexOf("</script>", at)));
  const page = await context.newPage();
  await page.goto(pathToFileURL(file).href);
  const message = await page.evaluate(() => window.sorvelDesk.ready.then(() => "", e => e.message));
  assert.match(message, /^the structure could not be unpacked/);
  await page.close();
}

async function main() {
  const options = { plan: argument("plan"), make: argument("make") };
  const probe = tool(options.plan, ["--format", "html"]);
  if (!probe.stdout.includes('id="sorvel-desk-module"')) {
    const message = "the desk module is not built: install Emscripten (scripts/ensure-deps) and build again (" +
                    probe.stderr.trim() + ")";
    if (process.env.SORVEL_REQUIRE_DESK) throw new Error(message);
    console.log("SKIPPED: " + message);
    return SKIP;
  }
  const chromium = findChromium();
  if (!chromium) {
    console.log("SKIPPED: no Chromium on the PATH (Debian: apt-get install chromium; or set SORVEL_CHROMIUM)");
    return SKIP;
  }
  const { chromium: launcher } = require("playwright-core");
  options.work = fs.mkdtempSync(path.join(os.tmpdir(), "sorvel-desk-"));
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), "sorvel-desk-chromium-"));
  const root = typeof process.geteuid === "function" && process.geteuid() === 0;
  const context = await launcher.launchPersistentContext(profile, {
    executablePath: chromium, headless: true, chromiumSandbox: !root,
    args: ["--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
           "--disable-component-update", "--disable-sync"],
  });
  const requests = [];
  context.on("request", request => requests.push(request.url()));
  let lines = 0;
  try {
    const cases = [["B", 300], ["B", 1500], ["A", 200], ["SharedMandatoryRep", 40], ["BoltPerSub", 60]];
    let seed = 1;
    for (const [family, size] of cases)
      for (let k = 0; k < 2; ++k) lines += await checkAgreement(context, options, family, size, seed++);
    await checkDamagedStructure(context, options);
    assert.deepEqual(requests.filter(url => !url.startsWith("file://")), [], "a page asked for more than its file");
  } finally {
    await context.close();
    fs.rmSync(profile, { recursive: true, force: true });
    fs.rmSync(options.work, { recursive: true, force: true });
  }
  console.log("desk: ok (" + lines + " lines agreed with the native tool)");
  return 0;
}

main().then(code => process.exit(code), error => {
  console.error(error && error.stack ? error.stack : error);
  process.exit(1);
});
