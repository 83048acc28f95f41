# Sourced by the Wine tests: sets wine and wineserver to Debian's wine64
# loader and its server, or calls the sourcing script's skip with the reason.
find_wine64() {
  # Debian's wine64 package installs the loader as /usr/lib/wine/wine64
  # and puts no wine64 on the PATH.
  wine=$(command -v wine64 2>/dev/null || true)
  [ -z "$wine" ] && [ -x /usr/lib/wine/wine64 ] && wine=/usr/lib/wine/wine64
  [ -n "$wine" ] || skip "wine64 is not installed"
  wineserver=$(dirname "$wine")/wineserver
  [ -x "$wineserver" ] || wineserver=$(command -v wineserver 2>/dev/null || true)
  [ -n "$wineserver" ] || skip "wine64 is installed without a wineserver"
}
