#!/usr/bin/env bash
# The mutation sites of scripts/mutate.sh on a small tree: each kind of change
# is found where the code has it and nowhere in comments, strings or
# templates; a site applied changes exactly its line; and a key outlives an
# edit elsewhere in the file.
set -euo pipefail
tool=$(cd "$(dirname "$0")/../../scripts" && pwd)/mutate_sites.py
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree/core"
cat >"$tree/core/a.cpp" <<'CPP'
#include <cstdint>
// if (a < b) f(); is a comment
/* return 1;
   g(x); */
int pick(const int* v, int n, int i)
{
    if (n < 0) return 0;
    log_line("a < b; return 1;");
    std::uint32_t k = static_cast<std::uint32_t>(n);
    while (i >= n) i = v[i - 1];
    stop(v);
    return 1;
}
CPP
fail() { echo "FAIL: $*" >&2; exit 1; }
python3 "$tool" list "$tree" 7 core >"$tree/sites"
got=$(cut -f3,4 "$tree/sites" | sort)
want=$(printf '%s\n' \
    $'7\tboundary < to <=' $'7\tcomparison < to >=' $'7\tcondition of if negated' $'7\treturn 0 to 1' \
    $'8\tcall removed' \
    $'10\tboundary >= to >' $'10\tcomparison >= to <' $'10\tcondition of while negated' $'10\tindex - to +' \
    $'11\tcall removed' $'12\treturn 1 to 0' | sort)
[ "$got" = "$want" ] || fail "sites found:"$'\n'"$got"
# The same seed gives the same order.
python3 "$tool" list "$tree" 7 core | cmp -s - "$tree/sites" || fail "the order changes with the same seed"

key=$(awk -F'\t' '$4 == "index - to +" { print $1 }' "$tree/sites")
cp "$tree/core/a.cpp" "$tree/before.cpp"
python3 "$tool" apply "$tree" "$key"
diff "$tree/before.cpp" "$tree/core/a.cpp" >"$tree/diff" && fail "apply changed nothing"
[ "$(grep -c '^[<>]' "$tree/diff")" = 2 ] && grep -q '^> .*v\[i + 1\]' "$tree/diff" || fail "apply: $(cat "$tree/diff")"

# A line added above keeps the key, and `known` reads it back from a record.
{ echo "// a new first line"; cat "$tree/before.cpp"; } >"$tree/core/a.cpp"
python3 "$tool" list "$tree" 7 core >"$tree/moved"
grep -q "^$key"$'\t'"core/a.cpp"$'\t'"11"$'\t' "$tree/moved" || fail "the key moved with the line"
printf '%s\tsurvived\tcore/a.cpp:10\n' "$key" >"$tree/record.tsv"
[ "$(python3 "$tool" known "$tree/record.tsv")" = "$key" ] || fail "known does not read the record"
echo "mutation sites: ok"
