#!/usr/bin/env bash
# Processor time of a logged-in client on a busy board: the reference server publishes a notice
# every second (--simulate 1, mostly in the member's own region, a friend now and then writing
# to the member), the real client runs under Xvfb with automatic login. Prints the client's
# time per arriving notice: its UI thread and all its threads, and WebEngine's helper
# processes apart, to compare with the insert benchmark (bench/ui/board_view_bench).
#
#   bench/busy_cpu.sh [SECONDS]        (default 60)
#
# Waits SETTLE seconds (default 20) for the login and the first page first. PERF=FILE also
# records the client's stacks meanwhile (perf, cpu-clock) into FILE.
set -euo pipefail
cd "$(dirname "$0")/.."
DURATION=${1:-60}
SETTLE=${SETTLE:-20}
BUILD=${BUILD_DIR:-build}
SERVER=$BUILD/bin/velkor-board-server
CLIENT=$BUILD/bin/velkor
[ -x "$SERVER" ] && [ -x "$CLIENT" ] || { echo "build first: $SERVER, $CLIENT" >&2; exit 2; }

WORK=$(mktemp -d /tmp/velkor-busy-XXXXXX)
mkdir -p "$WORK/profile" "$WORK/runtime"
chmod 700 "$WORK/runtime"
SERVER_PID="" WRAP_PID="" PID=""
# Ends everything the script started, however it ends: a failing kill or wait here must not
# stop the rest (set -e would end the function at the first one).
cleanup() {
  set +e
  # xvfb-run, its Xvfb and the client run in a session of their own: end the whole group
  # (xvfb-run does not end its Xvfb when it is killed).
  if [ -n "$WRAP_PID" ]; then
    kill -TERM -- "-$WRAP_PID" 2>/dev/null
    wait "$WRAP_PID" 2>/dev/null
  fi
  [ -n "$PID" ] && kill "$PID" 2>/dev/null
  if [ -n "$SERVER_PID" ]; then
    kill "$SERVER_PID" 2>/dev/null
    wait "$SERVER_PID" 2>/dev/null
  fi
  rm -rf "$WORK"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

"$SERVER" --listen 127.0.0.1:0 --db "$WORK/board.db" --seed demo --simulate 1 \
  --access-log "$WORK/access.log" >"$WORK/server.out" 2>&1 &
SERVER_PID=$!
for _ in $(seq 1 300); do
  grep -q "listening on" "$WORK/server.out" 2>/dev/null && break
  sleep 0.1
done
PORT=$(sed -n 's/.*listening on .*:\([0-9]*\).*/\1/p' "$WORK/server.out" | head -1)
[ -n "$PORT" ] || { echo "server did not start" >&2; cat "$WORK/server.out" >&2; exit 1; }

printf '[UserInfo]\nusernameZorvan=demo\npasswordZorvan=demo123\nnopassZorvan=1\nautologinZorvan=1\n' \
  >"$WORK/profile/Cfg.dat"

# The client's own PID, not the wrapper's: it is started by a shell inside xvfb-run. setsid
# makes the wrapper (the same PID: a background job is no group leader) a session leader.
export XDG_RUNTIME_DIR=$WORK/runtime QTWEBENGINE_DISABLE_SANDBOX=1
setsid xvfb-run -a -s "-screen 0 1600x1000x24" sh -c \
  "\"$CLIENT\" --profile \"$WORK/profile\" --host 127.0.0.1:$PORT & echo \$! >\"$WORK/pid\"; wait \$!" \
  >"$WORK/client.out" 2>&1 &
WRAP_PID=$!
for _ in $(seq 1 100); do [ -s "$WORK/pid" ] && break; sleep 0.1; done
PID=$(cat "$WORK/pid")

TICK=$(getconf CLK_TCK)
# utime + stime (fields 14 and 15; the command name in field 2 may hold blanks).
cpu_ticks() { sed 's/^.*) //' "/proc/$1/stat" | awk '{ print $12 + $13 }'; }
task_ticks() { sed 's/^.*) //' "/proc/$1/task/$2/stat" | awk '{ print $12 + $13 }'; }
descendants() {
  local kids
  kids=$(cat /proc/"$1"/task/*/children 2>/dev/null || true)
  for k in $kids; do echo "$k"; descendants "$k"; done
}
helpers_ticks() {
  local sum=0 t
  for p in $(descendants "$PID"); do
    t=$(cpu_ticks "$p" 2>/dev/null || echo 0)
    sum=$((sum + t))
  done
  echo "$sum"
}
# The UI thread is the process's first thread.
ui_ticks() { task_ticks "$1" "$1"; }
notices() { sqlite3 "file:$WORK/board.db?mode=ro" "SELECT count(*) FROM notices" 2>/dev/null || echo 0; }
secs() { awk -v t="$1" -v hz="$TICK" 'BEGIN { printf "%.2f", t / hz }'; }

sleep "$SETTLE"
[ -d "/proc/$PID" ] || { echo "client ended early" >&2; cat "$WORK/client.out" >&2; exit 1; }
grep -q "client_login.asp" "$WORK/access.log" || { echo "no login seen" >&2; exit 1; }
start_client=$(cpu_ticks "$PID")
start_ui=$(ui_ticks "$PID")
start_helpers=$(helpers_ticks)
start_notices=$(notices)
start_requests=$(wc -l <"$WORK/access.log")
if [ -n "${PERF:-}" ]; then
  perf record -e cpu-clock -F 999 --call-graph dwarf,16384 -o "$PERF" -p "$PID" -- sleep "$DURATION" >/dev/null 2>&1
else
  sleep "$DURATION"
fi
[ -d "/proc/$PID" ] || { echo "client ended during the run" >&2; exit 1; }
end_client=$(cpu_ticks "$PID")
end_ui=$(ui_ticks "$PID")
end_helpers=$(helpers_ticks)
end_notices=$(notices)
end_requests=$(wc -l <"$WORK/access.log")
arrived=$((end_notices - start_notices))
[ "$arrived" -gt 0 ] || { echo "no notice arrived" >&2; exit 1; }
per() { awk -v t="$1" -v hz="$TICK" -v n="$arrived" 'BEGIN { printf "%.1f", t * 1000 / hz / n }'; }
pct() { awk -v t="$1" -v hz="$TICK" -v d="$DURATION" 'BEGIN { printf "%.1f", t * 100 / hz / d }'; }

ui=$((end_ui - start_ui)) all=$((end_client - start_client)) helpers=$((end_helpers - start_helpers))
echo "busy seconds:                  $DURATION (after ${SETTLE} s for login and first page)"
echo "notices arrived:               $arrived"
echo "client UI thread:              $(secs "$ui") s, $(pct "$ui") % of a core, $(per "$ui") ms per notice"
echo "client all threads:            $(secs "$all") s, $(pct "$all") % of a core, $(per "$all") ms per notice"
echo "WebEngine helpers:             $(secs "$helpers") s, $(pct "$helpers") % of a core, $(per "$helpers") ms per notice"
echo "requests meanwhile:            $((end_requests - start_requests))"
