#!/usr/bin/env bash
# Lays out our own C and C++ (not the build trees, not node_modules, not the
# sources fetched into a build) as .clang-format says, with Debian's
# clang-format.
#
# Usage: format.sh [--check] [ROOT]   (ROOT: the project's folder, by default
# the one this script lies in)
#   without --check: rewrites, in place, every file that differs
#   --check: changes nothing; lists every file that differs and exits 1 when
#            there is one, 0 when none does
# Exits 2 when clang-format is missing or refuses to run.
set -euo pipefail
check=0
if [ "${1:-}" = --check ]; then
  check=1
  shift
fi
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root"

command -v clang-format >/dev/null 2>&1 || {
  echo "format.sh: clang-format is not installed (scripts/install-deps.sh host installs it)"
  exit 2
}

# Hidden folders (.git) are pruned with the build trees.
mapfile -t files < <(find . \( -name build -o -name node_modules -o -name _deps -o \( -name '.?*' -type d \) \) -prune \
                       -o -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.c' -o -name '*.hpp' \) -print |
                     sed 's|^\./||' | LC_ALL=C sort)
[ ${#files[@]} -gt 0 ] || exit 0

if [ $check -eq 0 ]; then
  clang-format --style=file -i "${files[@]}" || exit 2
  exit 0
fi

# One run over every file: each place that differs is a warning that names
# its file.
set +e
report=$(clang-format --style=file --dry-run "${files[@]}" 2>&1)
status=$?
set -e
if [ $status -ne 0 ]; then
  echo "$report"
  exit 2
fi
differ=$(printf '%s\n' "$report" |
         sed -n 's/^\(.*\):[0-9]*:[0-9]*: warning: code should be clang-formatted.*/\1/p' | uniq)
[ -z "$differ" ] && exit 0
echo "$differ"
echo "these files differ from .clang-format ($(clang-format --version | sed 's/^.*version //')); scripts/format.sh formats them"
exit 1
