#!/usr/bin/env bash
# The Debian package as a user gets it: cpack builds it from the build tree, it declares the
# libraries the programs need, dpkg installs it against this machine's installed packages (in
# a private root with a copy of the package database, so nothing of the machine changes), and
# the installed programs run from their installed paths: `velkor --version`, the server with
# the region tables of its installation. The desktop entry and the metainfo pass their
# validators. Skipped (77) only where dpkg is not available.
#   deb_package_test.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
if ! command -v dpkg >/dev/null || ! command -v dpkg-deb >/dev/null; then
  echo "dpkg is not available: skipped"
  exit 77
fi
export PATH="$PATH:/usr/sbin:/sbin"  # dpkg wants ldconfig on the PATH
work=$(mktemp -d)
server=""
cleanup() {
  [ -n "$server" ] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAILED: $*" >&2
  exit 1
}

if ! cpack --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log" >&2
  fail "cpack"
fi
deb=$(ls "$work"/out/velkor_*.deb)
depends=$(dpkg-deb -f "$deb" Depends)
for need in libqt6webenginewidgets6 libqt6widgets6 libqt6multimedia6 libcurl4 libsqlite3-0 \
  libssl3 libqt6webenginecore6-bin qt6-translations-l10n fonts-noto-cjk; do
  grep -q "\b$need\b" <<<"$depends" || fail "Depends lacks $need: $depends"
done

root="$work/root"
admin="$root/var/lib/dpkg"
mkdir -p "$admin/info" "$admin/updates"
cp /var/lib/dpkg/status "$admin/status"
: >"$admin/available"
dpkg --force-not-root --force-script-chrootless --log=/dev/null --instdir="$root" \
  --admindir="$admin" -i "$deb" >"$work/dpkg.log" 2>&1 || {
  cat "$work/dpkg.log" >&2
  fail "dpkg -i"
}
dpkg-query --admindir="$admin" -W -f='${Status}' velkor | grep -q "install ok installed" ||
  fail "velkor is not installed"

usr="$root/usr"
[ "$("$usr/bin/velkor" --version)" = "velkor 1.5.0.1" ] || fail "velkor --version"
[ -x "$usr/bin/velkor-updater" ] || fail "the updater is not beside the client"
app=net.velkor.Velkor
desktop-file-validate "$usr/share/applications/$app.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net --pedantic "$usr/share/metainfo/$app.metainfo.xml" >"$work/as.log" ||
  { cat "$work/as.log" >&2; fail "appstreamcli validate"; }
for size in 16x16 24x24 32x32 48x48 64x64 128x128 256x256; do
  [ -s "$usr/share/icons/hicolor/$size/apps/$app.png" ] || fail "no $size icon"
done
[ -s "$usr/share/icons/hicolor/scalable/apps/$app.svg" ] || fail "no scalable icon"

# The server answers from its installed path with its installed tables.
env -u VELKOR_REGIONS_DIR "$usr/bin/velkor-board-server" --listen 127.0.0.1:0 \
  --db "$work/board.db" --seed demo >"$work/server.log" 2>&1 &
server=$!
port=""
for _ in $(seq 200); do
  port=$(sed -n 's/.*listening on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$work/server.log")
  [ -n "$port" ] && break
  kill -0 "$server" 2>/dev/null || break
  sleep 0.1
done
[ -n "$port" ] || { cat "$work/server.log" >&2; fail "the installed server did not start"; }
exec 3<>"/dev/tcp/127.0.0.1/$port"
printf 'GET /vexor/client/checkhost.htm HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n' >&3
reply=$(timeout 10 cat <&3 || true)
exec 3>&-
grep -q "TestOK" <<<"$reply" || fail "the installed server did not answer: $reply"
echo "package $(basename "$deb") installs and runs"
