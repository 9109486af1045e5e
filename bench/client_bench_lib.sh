# Shared by the benchmark scripts that run the real client under Xvfb against the reference
# server (sourced, not run). The sourcing script sets -euo pipefail and BUILD.

SERVER=$BUILD/bin/velkor-board-server
CLIENT=$BUILD/bin/velkor
[ -x "$SERVER" ] && [ -x "$CLIENT" ] || { echo "build first: $SERVER, $CLIENT" >&2; exit 2; }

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

# start_server_and_client NAME [SERVER OPTIONS...]: a work folder /tmp/velkor-NAME-*, the
# server on a free port with the demo board and an access log, and the client logged in as
# demo under Xvfb. Sets WORK, PORT and PID (the client's own process).
start_server_and_client() {
  WORK=$(mktemp -d "/tmp/velkor-$1-XXXXXX")
  shift
  mkdir -p "$WORK/profile" "$WORK/runtime"
  chmod 700 "$WORK/runtime"
  trap cleanup EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM

  "$SERVER" --listen 127.0.0.1:0 --db "$WORK/board.db" --seed demo "$@" \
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
}

# wait_for_login SECONDS: lets the client log in and read its first page.
wait_for_login() {
  sleep "$1"
  [ -d "/proc/$PID" ] || { echo "client ended early" >&2; cat "$WORK/client.out" >&2; exit 1; }
  grep -q "client_login.asp" "$WORK/access.log" || { echo "no login seen" >&2; exit 1; }
}

TICK=$(getconf CLK_TCK)
# utime + stime (fields 14 and 15; the command name in field 2 may hold blanks).
cpu_ticks() { sed 's/^.*) //' "/proc/$1/stat" | awk '{ print $12 + $13 }'; }
descendants() {
  local kids
  kids=$(cat /proc/"$1"/task/*/children 2>/dev/null || true)
  for k in $kids; do echo "$k"; descendants "$k"; done
}
# The WebEngine helper processes of the client, together.
helpers_ticks() {
  local sum=0 t
  for p in $(descendants "$PID"); do
    t=$(cpu_ticks "$p" 2>/dev/null || echo 0)
    sum=$((sum + t))
  done
  echo "$sum"
}
secs() { awk -v t="$1" -v hz="$TICK" 'BEGIN { printf "%.2f", t / hz }'; }
