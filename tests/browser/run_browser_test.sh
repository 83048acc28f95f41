#!/usr/bin/env bash
# The report in a real browser: installs the test's one npm package
# (puppeteer-core, pinned by package-lock.json, which names no registry:
# .npmrc) into node_modules here when it is missing or stale, writes the demo
# mission's report and checks it in headless Chromium (report_test.mjs). Exit 77 (skipped, saying why) when
# Chromium or the package cannot be had.
# usage: run_browser_test.sh SOUNDTETHER-SIM OUTPUT-DIR
set -uo pipefail
sim=$1
out=$2
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/../.." && pwd)
mkdir -p "$out"

chromium=${CHROMIUM:-$(command -v chromium || true)}
if [ -z "$chromium" ]; then
  echo "skipped: no chromium (scripts/install-deps.sh host installs it)"
  exit 77
fi
export CHROMIUM=$chromium

# npm ci only when the lock file changed since the last install.
if ! cmp -s "$here/package-lock.json" "$here/node_modules/.package-lock.json.installed" 2>/dev/null; then
  if ! (cd "$here" && npm ci --no-audit --no-fund >"$out/npm.log" 2>&1); then
    echo "skipped: npm could not install puppeteer-core (see $out/npm.log)"
    exit 77
  fi
  cp "$here/package-lock.json" "$here/node_modules/.package-lock.json.installed"
fi

# The demo's report, as the README shows it, from a copy of the demo's
# folder (the run writes its log there).
rm -rf "$out/demo"
cp -r "$source_dir/examples/demo" "$out/demo"
rm -f "$out/demo/KAVRI_SoundTether.log"
if ! "$sim" report --game-dir "$out/demo" -o "$out/demo-report.html" DEMO1 >"$out/report.out" 2>&1; then
  echo "soundtether-sim report failed:"
  cat "$out/report.out"
  exit 1
fi
node "$here/report_test.mjs" "$out/demo-report.html" "$out/demo-report.png"
