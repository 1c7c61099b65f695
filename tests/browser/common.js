// What the browser tests share: their command-line arguments, the Chromium they drive
// (SORVEL_CHROMIUM, else the first on the PATH) and the exit status that tells CTest a
// test was skipped.
"use strict";

const { spawnSync } = require("node:child_process");

const SKIP = 77;

function argument(name) {
  const at = process.argv.indexOf("--" + name);
  if (at < 0 || at + 1 >= process.argv.length) throw new Error("missing --" + name);
  return process.argv[at + 1];
}

function findChromium() {
  if (process.env.SORVEL_CHROMIUM) return process.env.SORVEL_CHROMIUM;
  for (const name of ["chromium", "chromium-browser"]) {
    const found = spawnSync("sh", ["-c", "command -v " + name], { encoding: "utf8" });
    if (found.status === 0 && found.stdout.trim()) return found.stdout.trim();
  }
  return null;
}

module.exports = { SKIP, argument, findChromium };
