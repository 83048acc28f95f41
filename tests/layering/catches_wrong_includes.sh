#!/usr/bin/env bash
# The layering check itself, on a small tree: an upward include and a sideways
# one are reported by file and line; downward ones, includes of a containing
# folder and a dependency's headers pass.
set -euo pipefail
check=$(cd "$(dirname "$0")" && pwd)/check_layers.sh
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree"/{base/world,core,top,side}
cat >"$tree/README.md" <<'MD'
| layer | folder | job |
|---|---|---|
| 1 | `base/` | bottom |
| 1 | `base/world/` | one world of the bottom |
| 2 | `core/` | middle |
| 3 | `top/`, `side/` | two tops |
| | `tests/` | not layered |
MD
printf '#include "base/base.h"\n#include "dependency.h"\n' >"$tree/base/world/w.cpp"
printf '#include <cstdint>\n' >"$tree/base/base.h"
printf '#include "base/base.h"\n\n  #  include "top/t.h"  // up\n' >"$tree/core/c.cpp"
printf '#include "core/c.h"\n#include "base/world/w.h"\n' >"$tree/top/t.cpp"
printf '#include "top/t.h"\n' >"$tree/side/s.cpp"

set +e
out=$("$check" "$tree")
status=$?
set -e
expected="core/c.cpp:3: includes top/t.h (top/, layer 3) from core/ (layer 2)
side/s.cpp:1: includes top/t.h (top/, layer 3) from side/ (layer 3)"
if [ $status -ne 1 ] || [ "$out" != "$expected" ]; then
  echo "expected status 1 and:"; echo "$expected"
  echo "got status $status and:"; echo "$out"
  exit 1
fi
echo "the check reports exactly the upward and the sideways include"
