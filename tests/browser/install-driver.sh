#!/bin/sh
# The browser test's driver, playwright-core, as tests/browser/package-lock.json pins it:
# installed with npm ci when node_modules is missing or was installed from another lock
# file (the stamp that scripts/ensure-deps leaves), else left alone. The default preset's
# tests run it before the browser test, so that a fresh clone's workflow passes as it is.
set -eu
cd "$(dirname "$0")"
if cmp -s package-lock.json node_modules/.sorvel-installed-lock 2>/dev/null; then
  echo "the browser test's driver is installed"
  exit 0
fi
if ! command -v npm >/dev/null 2>&1; then
  echo "npm is not installed: run scripts/ensure-deps --tests, which installs it and the driver" >&2
  exit 1
fi
echo "installing the browser test's driver (npm ci in tests/browser)"
npm ci --no-audit --no-fund --loglevel=error
cp package-lock.json node_modules/.sorvel-installed-lock
