#!/bin/sh
# scripts/install-deps against a stand-in dpkg-query, apt-get and sudo: with
# every package installed it asks dpkg once for all of them and installs
# nothing; with one missing (and one installed for one architecture only) it
# installs exactly the missing one.
# Arguments: the script, a work folder.
set -eu
script=$1
work=$2
rm -rf "$work"
mkdir -p "$work/bin"
# dpkg-query -W -f=FORMAT PACKAGE...: FORMAT with ${Package} and ${Status}
# for each package; $MISSING is not installed, $HALF has a second,
# uninstalled architecture.
cat >"$work/bin/dpkg-query" <<'STUB'
#!/bin/sh
echo "dpkg-query $*" >>"$LOG"
format=
for argument; do
  case $argument in -f=*) format=${argument#-f=} ;; esac
done
# One awk for all packages: a loaded machine starts few processes a second.
for argument; do
  case $argument in -*) ;; *) echo "$argument" ;; esac
done | awk -v format="$format" -v missing="${MISSING:-}" -v half="${HALF:-}" '
  function line(package, status,   text) {
    text = format
    sub(/\$\{Package\}/, package, text)
    sub(/\$\{Status\}/, status, text)
    gsub(/\\n/, "\n", text)
    printf "%s", text
  }
  { line($0, $0 == missing ? "unknown ok not-installed" : "install ok installed")
    if ($0 == half) line($0, "deinstall ok config-files") }'
STUB
printf '#!/bin/sh\necho "apt-get $*" >>"$LOG"\n' >"$work/bin/apt-get"
printf '#!/bin/sh\n"$@"\n' >"$work/bin/sudo"
printf '#!/bin/sh\ncat >/dev/null\n' >"$work/bin/debconf-set-selections"
chmod +x "$work/bin/"*
export PATH="$work/bin:$PATH"

LOG=$work/present.log MISSING= HALF=libpng-dev "$script" >"$work/present.out"
calls=$(grep -c '^dpkg-query' "$work/present.log")
if [ "$calls" -ne 1 ]; then
  echo "with nothing missing, dpkg-query was asked $calls times"
  exit 1
fi
if grep -q '^apt-get' "$work/present.log" || [ -s "$work/present.out" ]; then
  echo "with nothing missing, something was installed:"
  cat "$work/present.log" "$work/present.out"
  exit 1
fi

LOG=$work/missing.log MISSING=sox HALF=libpng-dev "$script" >"$work/missing.out"
if ! grep -qx 'apt-get install -y -qq --no-install-recommends sox' "$work/missing.log"; then
  echo "with sox missing, the install was not of sox alone:"
  cat "$work/missing.log"
  exit 1
fi
rm -rf "$work"
echo "install-deps asks once and installs only what is missing"
