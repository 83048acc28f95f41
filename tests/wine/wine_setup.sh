# Sourced by the Wine tests: finds Debian's wine64 and keeps everything Wine
# reads and writes inside the test's own state folder.

# Sets wine and wineserver to Debian's wine64 loader and its server, or calls
# the sourcing script's skip with the reason.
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

# Wine's home, prefix and server under STATE (nothing of the user's desktop,
# sound server or home is touched), quiet, with no Mono or Gecko installs and
# no desktop menu entries. Needs wineserver set.
wine_private_env() {
  local state=$1
  unset DISPLAY WAYLAND_DISPLAY XDG_RUNTIME_DIR XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME PULSE_SERVER
  export HOME="$state/home"
  export WINEPREFIX="$state/prefix"
  export WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree=;mshtml=;winemenubuilder.exe=d"
  export WINESERVER="$wineserver"
}
