# Sourced by scripts/prepare-wine32.sh and scripts/build-win-deps.sh: the
# Debian mirrors this machine's apt already uses, as entries of a private apt
# configuration (neither script changes /etc/apt).

# The machine's own entries for the release, its updates and its security
# suite, as one-line sources, from deb822 files and from sources.list
# (whichever exist), plus the backports suite on the release's mirror.
debian_mirrors() {
  local release=$1
  local files=()
  local f
  for f in /etc/apt/sources.list.d/*.sources; do [ -f "$f" ] && files+=("$f"); done
  if [ ${#files[@]} -gt 0 ]; then
    # deb822: paragraphs of "Field: value"; a continuation line (an inline
    # key) makes the field unusable here, and apt's trusted keys decide.
    awk -v rel="$release" '
      function flush(   nt, nu, ns, t, u, s, i, j, k, opt, types, uris, suites) {
        if (enabled != "no" && f["Types"] != "" && f["URIs"] != "" && f["Suites"] != "") {
          opt = (f["Signed-By"] != "" && !inline_key) ? " [signed-by=" f["Signed-By"] "]" : ""
          nt = split(f["Types"], types, " "); nu = split(f["URIs"], uris, " "); ns = split(f["Suites"], suites, " ")
          for (i = 1; i <= nt; i++) if (types[i] == "deb")
            for (j = 1; j <= nu; j++) for (k = 1; k <= ns; k++) {
              s = suites[k]
              if (s == rel || s == rel "-updates" || s == rel "-security")
                print "deb" opt " " uris[j] " " s " " f["Components"]
              if (s == rel)
                print "deb" opt " " uris[j] " " rel "-backports " f["Components"]
            }
        }
        delete f; enabled = ""; inline_key = 0; last = ""
      }
      FNR == 1 && NR > 1 { flush() }
      /^#/ { next }
      /^[ \t]*$/ { flush(); next }
      /^[ \t]/ { if (last == "Signed-By") inline_key = 1; next }
      {
        name = $0; sub(/:.*/, "", name)
        value = $0; sub(/^[^:]*:[ \t]*/, "", value); sub(/[ \t]+$/, "", value)
        f[name] = value; last = name
        if (name == "Enabled") enabled = value
        if (name == "Signed-By" && value == "") inline_key = 1
      }
      END { flush() }' "${files[@]}"
  fi
  if [ -f /etc/apt/sources.list ]; then
    # One-line form: deb [options] URI suite components...
    awk -v rel="$release" '
      /^[ \t]*deb[ \t]/ {
        line = $0; sub(/^[ \t]*deb[ \t]+/, "", line)
        opt = ""
        if (line ~ /^\[/) { opt = line; sub(/\].*/, "]", opt); sub(/^\[[^]]*\][ \t]*/, "", line); opt = " " opt }
        n = split(line, w, /[ \t]+/)
        if (n < 3) next
        comps = w[3]; for (i = 4; i <= n; i++) comps = comps " " w[i]
        if (w[2] == rel || w[2] == rel "-updates" || w[2] == rel "-security")
          print "deb" opt " " w[1] " " w[2] " " comps
        if (w[2] == rel)
          print "deb" opt " " w[1] " " rel "-backports " comps
      }' /etc/apt/sources.list
  fi
}
