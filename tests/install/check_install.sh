#!/usr/bin/env bash
# check_install.sh tree|package <build folder>
#
#   tree     installs the build into a temporary prefix and checks what is
#            there: both programs, the empty tables, the desktop entry and
#            the AppStream data (through their validators), the icons at
#            every size, the manual pages; then starts the installed program
#            with a home folder of its own and checks its data folder.
#   package  makes the .deb with cpack in a temporary folder, checks its
#            control data and contents and runs lintian on it.
set -uo pipefail

part=$1
build=$(cd "$2" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
need() { command -v "$1" >/dev/null || { echo "SKIP: $1 is not installed"; exit 77; }; }

# Little-endian 32-bit number at a byte offset of a file.
u32le() { od -An -tu4 -j "$2" -N4 --endian=little "$1" | tr -d ' '; }
# Big-endian 32-bit number (PNG header fields).
u32be() { od -An -tu4 -j "$2" -N4 --endian=big "$1" | tr -d ' '; }

check_tree() {
  local root=$1   # the installed prefix
  for p in Kontaktei Umwandlung kontaktei-cli; do
    [ -x "$root/bin/$p" ] || fail "bin/$p missing or not executable"
  done

  # The shipped tables: both, each with its eleven index files, and empty.
  # Nothing else: a settings file or a user's table must not be shipped.
  local data=$root/share/kontaktei
  for t in Kontaktei.dbf Adr_neu.DBF; do
    if [ -f "$data/$t" ]; then
      [ "$(u32le "$data/$t" 4)" = 0 ] || fail "$t is shipped with records"
    else
      fail "share/kontaktei/$t missing"
    fi
  done
  local ndx
  ndx=$(find "$data" -maxdepth 1 -iname '*.ndx' | wc -l)
  [ "$ndx" = 22 ] || fail "share/kontaktei holds $ndx index files, not 22"
  local others
  others=$(find "$data" -mindepth 1 ! -iname '*.ndx' ! -name Kontaktei.dbf ! -name Adr_neu.DBF)
  [ -z "$others" ] || fail "share/kontaktei holds more than the tables: $others"

  local desktop=$root/share/applications/kontaktei.desktop
  local metainfo=$root/share/metainfo/kontaktei.metainfo.xml
  if [ -f "$desktop" ]; then
    local out
    out=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate failed"
    [ -z "$out" ] || fail "desktop-file-validate: $out"
    grep -qx 'Exec=Kontaktei' "$desktop" || fail "the desktop entry does not start Kontaktei"
  else
    fail "kontaktei.desktop missing"
  fi
  if [ -f "$metainfo" ]; then
    appstreamcli validate --no-net "$metainfo" >"$work/appstream.txt" 2>&1 \
      || { cat "$work/appstream.txt"; fail "appstreamcli validate: errors or warnings"; }
    grep -q '<launchable type="desktop-id">kontaktei.desktop</launchable>' "$metainfo" \
      || fail "the metainfo does not name kontaktei.desktop"
  else
    fail "kontaktei.metainfo.xml missing"
  fi

  local icons=$root/share/icons/hicolor
  [ -f "$icons/scalable/apps/kontaktei.svg" ] || fail "scalable icon missing"
  for s in 16 24 32 48 64 128 256; do
    local png=$icons/${s}x${s}/apps/kontaktei.png
    if [ -f "$png" ]; then
      [ "$(u32be "$png" 16)x$(u32be "$png" 20)" = "${s}x${s}" ] || fail "$png is not ${s}x${s}"
    else
      fail "icon ${s}x${s} missing"
    fi
  done

  # The manual pages format without a warning from groff.
  for m in Kontaktei Umwandlung kontaktei-cli; do
    local page=$root/share/man/man1/$m.1.gz
    if [ -f "$page" ]; then
      local warnings
      warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)
      [ -z "$warnings" ] || fail "$m.1: $warnings"
      zcat "$page" | grep -qF -- '\-\-dir' || fail "$m.1 does not describe --dir"
    else
      fail "man page $m.1.gz missing"
    fi
  done
}

# The installed program's first start makes the user's data folder and puts
# the shipped tables there; a second start replaces nothing the user has.
check_first_start() {
  local root=$1 home=$work/home
  local data=$home/.local/share/kontaktei
  mkdir -p "$home"
  run_once() {
    HOME=$home XDG_DATA_HOME= QT_QPA_PLATFORM=offscreen "$root/bin/Kontaktei" >"$work/start.txt" 2>&1 &
    local pid=$! i
    for i in $(seq 150); do
      [ -f "$data/Zusatz_n.ndx" ] && break
      sleep 0.2
    done
    sleep 1
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  }
  run_once
  if [ ! -f "$data/Kontaktei.dbf" ]; then
    fail "the first start made no table in $data"
    cat "$work/start.txt"
    return
  fi
  local ndx
  ndx=$(find "$data" -maxdepth 1 -iname '*.ndx' | wc -l)
  [ "$ndx" = 22 ] || fail "the first start put $ndx index files into the data folder, not 22"
  # The user's table, told apart by its date of last change (header bytes 1-3).
  printf '\x63\x01\x02' | dd of="$data/Kontaktei.dbf" bs=1 seek=1 conv=notrunc status=none
  run_once
  [ "$(od -An -tx1 -j1 -N3 "$data/Kontaktei.dbf" | tr -d ' ')" = 630102 ] \
    || fail "the second start replaced the user's table"
  # The installed command-line program works on that table, linked with no
  # window library.
  "$root/bin/kontaktei-cli" --dir "$data" check >"$work/cli.txt" 2>&1 \
    || { cat "$work/cli.txt"; fail "kontaktei-cli check failed on the installed table"; }
  ! ldd "$root/bin/kontaktei-cli" | grep -q 'libQt6Widgets' || fail "kontaktei-cli links Qt Widgets"
}

case $part in
tree)
  need desktop-file-validate
  need appstreamcli
  need man
  cmake --install "$build" --prefix "$work/usr" >"$work/install.txt" 2>&1 \
    || { cat "$work/install.txt"; fail "cmake --install failed"; exit 1; }
  check_tree "$work/usr"
  check_first_start "$work/usr"
  ;;
package)
  need dpkg-shlibdeps
  (cd "$build" && cpack -G DEB -B "$work/pkg") >"$work/cpack.txt" 2>&1 \
    || { cat "$work/cpack.txt"; fail "cpack failed"; exit 1; }
  deb=$(find "$work/pkg" -maxdepth 1 -name 'kontaktei_*.deb')
  if [ -z "$deb" ]; then
    fail "no kontaktei_*.deb made"
    exit 1
  fi
  depends=$(dpkg-deb -f "$deb" Depends)
  echo "Depends: $depends"
  # dpkg-shlibdeps found the Qt libraries the programs are linked with.
  grep -q 'libqt6widgets6' <<<"$depends" || fail "Depends lacks libqt6widgets6"
  for f in Maintainer Section Description; do
    [ -n "$(dpkg-deb -f "$deb" "$f")" ] || fail "control field $f is empty"
  done
  dpkg-deb -x "$deb" "$work/root"
  check_tree "$work/root/usr"
  if command -v lintian >/dev/null; then
    lintian --fail-on error "$deb" || fail "lintian reports errors"
  else
    echo "SKIP: lintian is not installed"
    [ "$failures" = 0 ] && exit 77
  fi
  ;;
*)
  echo "usage: $0 tree|package <build folder>" >&2
  exit 2
  ;;
esac

[ "$failures" = 0 ] || { echo "$failures failure(s)"; exit 1; }
echo "all checks passed"
