# Sourced by the zip checks (check_package.sh, check_authors_package.sh):
# what every download is checked for. Each check prints what it found and
# sets status=1 on a fault.

# Lists ZIP's entries, which must be WANT (one per line, in order), and
# unpacks it into $work (a folder removed on exit).
unpack_zip() {  # unpack_zip ZIP WANT
  local got
  got=$(cmake -E tar tf "$1") || { echo "cannot list $1"; exit 1; }
  if [ "$got" = "$2" ]; then
    echo "entries ok: $(printf '%s' "$got" | tr '\n' ' ')"
  else
    echo "the entries differ from what the zip must hold:"
    diff <(printf '%s\n' "$2") <(printf '%s\n' "$got")
    status=1
  fi
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  (cd "$work" && cmake -E tar xf "$1") || { echo "cannot unpack $1"; exit 1; }
}

# The entry holds what FILE holds.
same() {  # same ENTRY FILE
  if cmp -s "$work/$1" "$2"; then
    echo "same as $2: $1"
  else
    echo "$1 in the zip differs from $2 (run scripts/package.sh again?)"
    status=1
  fi
}

# A text for Notepad: every line, the last one too, ends in CR LF.
crlf_lines() {  # crlf_lines ENTRY
  local f=$work/$1 lines crlf
  [ -f "$f" ] || return 0
  lines=$(tr -cd '\n' <"$f" | wc -c)
  crlf=$(grep -c $'\r$' "$f")
  if [ "$lines" -gt 0 ] && [ "$lines" -eq "$crlf" ] && [ "$(tail -c 1 "$f" | od -An -tx1 | tr -d ' ')" = 0a ]; then
    echo "line ends ok: $1 ($lines lines, all CR LF)"
  else
    echo "$1: $crlf of $lines lines end in CR LF, and the last line must end too"
    status=1
  fi
}
