#!/usr/bin/env bash
# Checks of what `cmake --install` and `cpack -G DEB` make of a build. One check per call:
#   check.sh tree    BUILD_DIR PROGRAM...   the files under a fresh prefix, validated
#   check.sh start   BUILD_DIR PROGRAM...   the installed window started from a read-only prefix
#   check.sh package BUILD_DIR PROGRAM...   the .deb holds what the install rules install,
#                                           and lintian finds nothing in it
# PROGRAM... are the built programs that are installed (Pixhaven, and pixhaven-cli when the
# build has it). Everything happens in a temporary folder.
set -euo pipefail

what=$1
build=$(cd "$2" && pwd)
shift 2
programs=("$@")
app_id=test.maker.Pixhaven
work=$(mktemp -d)
# A read-only prefix has to be made writable again before it can be removed.
trap 'chmod -R u+w "$work" 2>/dev/null; rm -rf "$work"' EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# What the install rules put under the prefix, one path a line, sorted.
expected_files() {
  {
    for program in "${programs[@]}"; do
      echo "bin/$(basename "$program")"
    done
    echo share/applications/$app_id.desktop
    echo share/metainfo/$app_id.metainfo.xml
    echo share/icons/hicolor/scalable/apps/$app_id.svg
    for size in 48 128 256; do
      echo share/icons/hicolor/${size}x${size}/apps/$app_id.png
    done
    echo share/man/man1/Pixhaven.1.gz
    echo share/man/man1/pixhaven-cli.1.gz
    echo share/doc/pixhaven/copyright
    echo share/doc/pixhaven/changelog.Debian.gz
    echo share/lintian/overrides/pixhaven
    echo share/bash-completion/completions/pixhaven-cli
  } | sort
}

install_into() {
  cmake --install "$build" --prefix "$1" >/dev/null
}

# Four bytes of standard input, least significant first, as 8 uppercase hexadecimal digits.
hex32() {
  od -An -tu1 | awk '{ printf "%02X%02X%02X%02X", $4, $3, $2, $1 }'
}

# The CRC-32 of standard input as a build identity writes it; gzip's trailer holds it.
crc32() {
  gzip -c | tail -c 8 | head -c 4 | hex32
}

# The programs are installed byte for byte as built: stripped, with their debugging
# information left beside them in the build folder, and stamped after that, so each
# ends in its build identity, the CRC-32 of the rest of its file.
check_programs_as_built() {
  local root=$1 program installed identity link
  for program in "${programs[@]}"; do
    installed=$root/bin/$(basename "$program")
    cmp -s "$program" "$installed" || fail "$installed is not the program as built"
    identity=$(tail -c 8 "$installed")
    [ "$identity" = "$(head -c -8 "$installed" | crc32)" ] ||
      fail "$installed ends in \"$identity\", not in the CRC-32 of its image"

    # (grep reads to the end: a reader that stopped early would end readelf with SIGPIPE.)
    ! readelf -SW "$installed" | grep -E ' \.(symtab|debug_[a-z]+) ' >/dev/null ||
      fail "$installed is not stripped"
    # The debug link: the name of the debugging file, padding, and that file's CRC-32.
    link=$work/debuglink
    objcopy --dump-section .gnu_debuglink="$link" "$installed" "$work/copy"
    [ "$(head -c -4 "$link" | tr -d '\0')" = "$(basename "$program").debug" ] ||
      fail "$installed does not link $(basename "$program").debug for debugging"
    [ "$(tail -c 4 "$link" | hex32)" = "$(crc32 <"$program.debug")" ] ||
      fail "$program.debug is not the debugging information that $installed links"
    readelf -SW "$program.debug" 2>/dev/null | grep ' \.debug_info ' >/dev/null ||
      fail "$program.debug holds no debugging information"
  done
  # The command line shows its own identity.
  if [ -e "$root/bin/pixhaven-cli" ]; then
    identity=$(tail -c 8 "$root/bin/pixhaven-cli")
    "$root/bin/pixhaven-cli" --version | grep -F "$identity" >/dev/null ||
      fail "pixhaven-cli --version does not show its identity $identity"
  fi
}

check_tree() {
  local prefix=$work/prefix
  install_into "$prefix"
  diff -u <(expected_files) <(cd "$prefix" && find . -type f -printf '%P\n' | sort) ||
    fail "the installed files differ from the expected list"
  check_programs_as_built "$prefix"

  desktop-file-validate "$prefix/share/applications/$app_id.desktop"
  appstreamcli validate --no-net "$prefix/share/metainfo/$app_id.metainfo.xml" >/dev/null ||
    appstreamcli validate --no-net "$prefix/share/metainfo/$app_id.metainfo.xml" >&2 ||
    fail "appstreamcli validate"
  grep -qx "Exec=Pixhaven" "$prefix/share/applications/$app_id.desktop" ||
    fail "the desktop entry does not start bin/Pixhaven"
  grep -qx "Icon=$app_id" "$prefix/share/applications/$app_id.desktop" ||
    fail "the desktop entry does not name the installed icon"
  for size in 48 128 256; do
    file -b "$prefix/share/icons/hicolor/${size}x${size}/apps/$app_id.png" |
      grep -q "PNG image data, $size x $size" || fail "the ${size}x${size} icon is not $size pixels"
  done

  local page warnings
  for page in Pixhaven pixhaven-cli; do
    warnings=$(zcat "$prefix/share/man/man1/$page.1.gz" | groff -man -Tutf8 -ww -z 2>&1)
    [ -z "$warnings" ] || fail "the manual page of $page: $warnings"
  done

  # The completion offers the commands, then the options of the command typed.
  local offered
  offered=$(bash -c '
    source /usr/share/bash-completion/bash_completion
    source "$1"
    complete_line() {
      COMP_WORDS=("$@"); COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
      COMP_LINE="${COMP_WORDS[*]}"; COMP_POINT=${#COMP_LINE}; COMPREPLY=()
      _pixhaven_cli pixhaven-cli "${COMP_WORDS[-1]}" "${COMP_WORDS[-2]}"
      echo "${COMPREPLY[*]}"
    }
    complete_line pixhaven-cli ""
    complete_line pixhaven-cli copy Kestrel --no-
    complete_line pixhaven-cli friends --
  ' _ "$prefix/share/bash-completion/completions/pixhaven-cli")
  [ "$offered" = $'albums friends copy verify\n--no-captions --no-history --no-wait --no-config\n--login --proxy --timeout --json --config --no-config --help --version' ] ||
    fail "bash completion offered: $offered"
}

# A listing of every file with its checksum, to show that nothing changed.
fingerprint() {
  (cd "$1" && find . -printf '%p %M\n' | sort && find . -type f -exec sha256sum {} + | sort)
}

# Starts the installed window with a home of its own and waits until it has made its
# history there; then ends it.
start_installed() {
  local prefix=$1 home=$2
  mkdir -p "$home" "$home.runtime"
  chmod 700 "$home.runtime"
  env -u XDG_DATA_HOME -u XDG_CONFIG_HOME -u XDG_CACHE_HOME -u XDG_STATE_HOME \
    -u http_proxy -u HTTP_PROXY \
    HOME="$home" XDG_RUNTIME_DIR="$home.runtime" QT_QPA_PLATFORM=offscreen \
    "$prefix/bin/Pixhaven" >"$home.log" 2>&1 &
  local program=$! history=$home/.local/share/Pixhaven/UserDB.dat
  for _ in $(seq 1 200); do
    [ -s "$history" ] && break
    kill -0 $program 2>/dev/null || { cat "$home.log" >&2; fail "Pixhaven ended at start-up"; }
    sleep 0.1
  done
  sleep 0.5 # let start-up finish whatever it still does
  kill -0 $program 2>/dev/null || { cat "$home.log" >&2; fail "Pixhaven ended at start-up"; }
  kill $program
  wait $program 2>/dev/null || true

  [ -s "$history" ] || fail "the installed copy made no history in ~/.local/share/Pixhaven"
  head -c 16 "$history" | grep -q '^SQLite format 3' || fail "the history is no SQLite file"
  for table in UserList Album Photo; do
    grep -aq "CREATE TABLE $table" "$history" || fail "the history has no $table table"
  done
}

check_start() {
  local prefix=$work/prefix before
  install_into "$prefix"
  # Installed as a package installs it: a prefix that its user may not write into.
  chmod -R a-w "$prefix"
  before=$(fingerprint "$prefix")
  start_installed "$prefix" "$work/home"
  [ "$(fingerprint "$prefix")" = "$before" ] || fail "the installed copy changed its own folder"

  # Installed into a prefix of the user's own (~/.local): still an installed copy.
  chmod -R u+w "$prefix"
  before=$(fingerprint "$prefix")
  start_installed "$prefix" "$work/home2"
  [ "$(fingerprint "$prefix")" = "$before" ] || fail "the installed copy changed its own folder"
}

check_package() {
  local out=$work/package
  (cd "$build" && cpack -G DEB -B "$out" >"$work/cpack.log" 2>&1) ||
    { cat "$work/cpack.log" >&2; fail "cpack -G DEB"; }
  local deb
  deb=$(find "$out" -maxdepth 1 -name 'pixhaven_*.deb')
  [ -n "$deb" ] || fail "no pixhaven_*.deb"

  diff -u <(expected_files | sed 's|^|usr/|') \
    <(dpkg-deb --contents "$deb" | awk '$1 !~ /^d/ { print $NF }' | sed 's|^\./||' | sort) ||
    fail "the package's files differ from the install rules'"

  local depends
  depends=$(dpkg-deb --field "$deb" Depends)
  for needed in libqt6core6 libqt6widgets6 libqt6sql6-sqlite qt6-qpa-plugins libsodium23 \
    libexiv2-27 fonts-arphic-uming; do
    [[ $depends == *"$needed"* ]] || fail "Depends lacks $needed: $depends"
  done

  dpkg-deb --extract "$deb" "$work/root"
  check_programs_as_built "$work/root/usr"

  # The changelog's latest entry is this package's version.
  local version
  zcat "$work/root/usr/share/doc/pixhaven/changelog.Debian.gz" >"$work/changelog"
  version=$(dpkg-parsechangelog -l "$work/changelog" -S Version)
  [ "$version" = "$(dpkg-deb --field "$deb" Version)" ] ||
    fail "the changelog's latest version $version is not the package's"
  # Every override of a lintian tag has its reason on the comment line above it.
  awk '/^[^#]/ && NF && prev !~ /^# ./ { print; bad = 1 } { prev = $0 } END { exit bad }' \
    "$work/root/usr/share/lintian/overrides/pixhaven" || fail "a lintian override without its reason"
  lintian --fail-on error,warning "$deb" >"$work/lintian.log" 2>&1 ||
    { cat "$work/lintian.log" >&2; fail "lintian"; }
}

case $what in
  tree) check_tree ;;
  start) check_start ;;
  package) check_package ;;
  *) fail "unknown check: $what" ;;
esac
echo "ok: $what"
