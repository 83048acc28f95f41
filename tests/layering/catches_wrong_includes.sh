#!/usr/bin/env bash
# The layering check itself, on a small tree: an upward include and a sideways
# one are reported by file and line; downward ones, includes of a containing
# folder and a dependency's headers pass. Inside a folder, modules that include
# each other in a circle are reported as the chain of includes around it, a
# .h and its .cpp counting as one module; a chain that ends and a file
# including its own header are no cycle.
set -euo pipefail
check=$(cd "$(dirname "$0")" && pwd)/check_layers.sh
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree"/{base/world,core,top,side,docs}
cat >"$tree/docs/engineering.md" <<'MD'
| layer | folder | job |
|---|---|---|
| 1 | `base/` | bottom |
| 1 | `base/world/` | one world of the bottom |
| 2 | `core/` | middle |
| 3 | `top/`, `side/` | two tops |
| 4 | `absent/` | a folder not made yet |
| | `tests/` | not layered |
MD
printf '#include "base/base.h"\n#include "dependency.h"\n' >"$tree/base/world/w.cpp"
printf '#include <cstdint>\n' >"$tree/base/base.h"
printf '#include "base/base.h"\n\n  #  include "top/t.h"  // up\n' >"$tree/core/c.cpp"
printf '#include "core/c.h"\n#include "base/world/w.h"\n' >"$tree/top/t.cpp"
printf '#include "top/t.h"\n' >"$tree/side/s.cpp"
# core/: a <-> b through a header and the other's source; c only leads in.
printf '#include "core/b.h"\n' >"$tree/core/a.h"
printf '#include "core/b.h"\n#include "core/a.h"\n' >"$tree/core/b.cpp"
printf '#include "core/a.h"\n' >"$tree/core/c.h"
# top/: x -> y -> z -> x, each closing through a different kind of file.
printf '#include "top/y.h"\n' >"$tree/top/x.cpp"
printf '#include "top/z.h"\n' >"$tree/top/y.h"
printf '#include "top/z.h"\n#include "top/x.h"\n' >"$tree/top/z.cpp"

set +e
out=$("$check" "$tree")
status=$?
set -e
expected="core/c.cpp:3: includes top/t.h (top/, layer 3) from core/ (layer 2)
side/s.cpp:1: includes top/t.h (top/, layer 3) from side/ (layer 3)
include cycle: core/a.h:1 includes core/b.h, core/b.cpp:2 includes core/a.h
include cycle: top/x.cpp:1 includes top/y.h, top/y.h:1 includes top/z.h, top/z.cpp:2 includes top/x.h"
if [ $status -ne 1 ] || [ "$out" != "$expected" ]; then
  echo "expected status 1 and:"; echo "$expected"
  echo "got status $status and:"; echo "$out"
  exit 1
fi
echo "the check reports exactly the upward and the sideways include and the two include cycles"
