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
# shellcheck source=bench/client_bench_lib.sh
. bench/client_bench_lib.sh
start_server_and_client busy --simulate 1

task_ticks() { sed 's/^.*) //' "/proc/$1/task/$2/stat" | awk '{ print $12 + $13 }'; }
# The UI thread is the process's first thread.
ui_ticks() { task_ticks "$1" "$1"; }
notices() { sqlite3 "file:$WORK/board.db?mode=ro" "SELECT count(*) FROM notices" 2>/dev/null || echo 0; }

wait_for_login "$SETTLE"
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
