#!/usr/bin/env bash
# The main job: replays the bundled demo mission in the simulator, prints what
# the plugin would log (each line with its virtual time in milliseconds), and
# renders what it would play (build/demo/demo-mix.wav), a picture of the run
# (build/demo/demo-timeline.svg) and the mission's report, a page to open in
# any browser (build/demo/demo-report.html).
set -euo pipefail
cd "$(dirname "$0")/.."

# One line about the packages; what the package manager says goes to a log.
mkdir -p build/demo
if scripts/install-deps.sh host >build/demo/install.log 2>&1; then
  echo "packages: ready (log: build/demo/install.log)" >&2
else
  echo "packages: installation failed; the end of build/demo/install.log:" >&2
  tail -n 20 build/demo/install.log >&2
  exit 1
fi

cmake --preset release >/dev/null
cmake --build --preset release --target soundtether-sim >/dev/null
build/release/tools/sim/soundtether-sim run --trace \
  --mix build/demo/demo-mix.wav --timeline build/demo/demo-timeline.svg \
  --report build/demo/demo-report.html examples/demo/scenario.txt
echo "mixdown: build/demo/demo-mix.wav   timeline: build/demo/demo-timeline.svg" >&2
echo "report: build/demo/demo-report.html (open it in a browser: the findings, the timeline, the mix)" >&2
