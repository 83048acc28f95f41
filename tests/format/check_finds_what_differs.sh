#!/usr/bin/env bash
# scripts/format.sh on a small tree with the project's .clang-format: --check
# lists exactly the files that differ (not a formatted one, not <windows.h>
# ahead of <mmsystem.h>, nothing under build/ or node_modules/) and changes
# nothing; without --check it formats them, after which --check passes.
set -euo pipefail
root=$1
format=$root/scripts/format.sh
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
cp "$root/.clang-format" "$tree/"
mkdir -p "$tree"/{core,build/gen,tests/browser/node_modules/x}
printf 'int twice(int x)\n{\n    return 2 * x;\n}\n' >"$tree/core/good.cpp"
printf 'int  twice(int x) { return 2*x; }\n' >"$tree/core/bad.cpp"
printf '#include "b.h"\n#include "a.h"\n' >"$tree/core/includes.h"
# <mmsystem.h> needs <windows.h> before it: sorting must keep that order.
printf '#include <windows.h>\n#include <mmsystem.h>\n' >"$tree/core/win.cpp"
for ignored in build/gen/made.cpp tests/browser/node_modules/x/x.h; do cp "$tree/core/bad.cpp" "$tree/$ignored"; done
before=$(cat "$tree/core/bad.cpp")

fail() { echo "$1"; exit 1; }
set +e
out=$("$format" --check "$tree")
status=$?
set -e
[ $status -eq 1 ] || fail "--check on unformatted files: expected status 1, got $status: $out"
listed=$(printf '%s\n' "$out" | grep -v '^these files differ' || true)
[ "$listed" = "core/bad.cpp
core/includes.h" ] || fail "--check listed:
$out"
[ "$(cat "$tree/core/bad.cpp")" = "$before" ] || fail "--check changed a file"

"$format" "$tree"
[ "$(cat "$tree/core/bad.cpp")" = "$(cat "$tree/core/good.cpp")" ] || fail "formatting gave: $(cat "$tree/core/bad.cpp")"
[ "$(cat "$tree/core/includes.h")" = '#include "a.h"
#include "b.h"' ] || fail "includes not sorted: $(cat "$tree/core/includes.h")"
[ "$(cat "$tree/build/gen/made.cpp")" = "$before" ] || fail "a file under build/ was formatted"
"$format" --check "$tree" >/dev/null || fail "--check fails after formatting"
echo "--check lists exactly the files that differ; formatting makes it pass"
