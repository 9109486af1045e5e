#!/usr/bin/env bash
# Processor time of a logged-in client left idle on a quiet board (no live feed).
#
#   bench/idle_cpu.sh [SECONDS]        (default 300; the goal is under 1 s for 300 s)
#
# Starts the reference server with the demo board on a free port, the client under Xvfb with
# automatic login, waits SETTLE seconds (default 20) for the login and the first page, then
# reads utime+stime of the client from /proc/PID/stat before and after SECONDS of idling.
# The embedded web pages render in WebEngine's own processes; their time is printed apart.
set -euo pipefail
cd "$(dirname "$0")/.."
DURATION=${1:-300}
SETTLE=${SETTLE:-20}
BUILD=${BUILD_DIR:-build}
# shellcheck source=bench/client_bench_lib.sh
. bench/client_bench_lib.sh
start_server_and_client idle

wait_for_login "$SETTLE"
start_client=$(cpu_ticks "$PID")
start_helpers=$(helpers_ticks)
start_requests=$(wc -l <"$WORK/access.log")
sleep "$DURATION"
[ -d "/proc/$PID" ] || { echo "client ended during the run" >&2; exit 1; }
end_client=$(cpu_ticks "$PID")
end_helpers=$(helpers_ticks)
end_requests=$(wc -l <"$WORK/access.log")

echo "idle seconds:                  $DURATION (after ${SETTLE} s for login and first page)"
echo "client start-up CPU s:         $(secs "$start_client")"
echo "client idle CPU s:             $(secs $((end_client - start_client)))"
echo "WebEngine helpers idle CPU s:  $(secs $((end_helpers - start_helpers)))"
echo "requests while idle:           $((end_requests - start_requests))"
