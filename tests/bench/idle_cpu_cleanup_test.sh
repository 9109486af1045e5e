#!/usr/bin/env bash
# bench/idle_cpu.sh ends what it started (server, Xvfb, client, temporary folder) when a run
# fails: here stand-ins for the server and the client that never log in, so the script gives
# up after its settling time.
set -u
SRC=$(cd "$(dirname "$0")/../.." && pwd)
STUB=$(mktemp -d /tmp/velkor-idle-test-XXXXXX)
trap 'rm -rf "$STUB"' EXIT
mkdir -p "$STUB/bin"
cat >"$STUB/bin/velkor-board-server" <<STUB_EOF
#!/bin/sh
echo \$\$ >"$STUB/server.pid"
echo "listening on 127.0.0.1:4567"
exec sleep 300
STUB_EOF
cat >"$STUB/bin/velkor" <<STUB_EOF
#!/bin/sh
echo \$\$ >"$STUB/client.pid"
echo "\$DISPLAY" >"$STUB/display"
echo "\$2" >"$STUB/profile"
exec sleep 300
STUB_EOF
chmod +x "$STUB/bin/velkor-board-server" "$STUB/bin/velkor"

SETTLE=2 BUILD_DIR="$STUB" "$SRC/bench/idle_cpu.sh" 1 >"$STUB/out" 2>&1
status=$?
fail=0
[ "$status" -ne 0 ] || { echo "the run should fail without a login"; fail=1; }
grep -q "no login seen" "$STUB/out" || { echo "unexpected end:"; cat "$STUB/out"; fail=1; }
sleep 0.5
# Running, not a zombie (a killed process whose parent is gone may wait here to be reaped).
alive() { [ -r "/proc/$1/stat" ] && [ "$(sed 's/^.*) //' "/proc/$1/stat" | cut -d' ' -f1)" != Z ]; }
for name in server client; do
  pid=$(cat "$STUB/$name.pid" 2>/dev/null)
  if [ -z "$pid" ]; then echo "$name never started"; fail=1; continue; fi
  if alive "$pid"; then echo "$name $pid left running"; kill "$pid"; fail=1; fi
done
display=$(cat "$STUB/display" 2>/dev/null)
lock=/tmp/.X${display#:}-lock
if [ -n "$display" ] && [ -f "$lock" ]; then
  xpid=$(tr -d ' ' <"$lock")
  if alive "$xpid" && grep -q Xvfb "/proc/$xpid/cmdline" 2>/dev/null; then
    echo "Xvfb $xpid on $display left running"; kill "$xpid"; fail=1
  fi
fi
work=$(dirname "$(cat "$STUB/profile" 2>/dev/null)")
if [ -n "$work" ] && [ -d "$work" ]; then echo "$work left behind"; rm -rf "$work"; fail=1; fi
exit $fail
