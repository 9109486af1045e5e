#!/usr/bin/env bash
# How long `--generate N` takes to make a new board file until the server answers: the server
# is started on a fresh file, polled until it listens, and its CPU time read from /proc then.
# Prints the server's own lines (the load, the file put in place, the lists prepared) and the
# CPU and wall seconds; run the builds to compare in turns.
#
#   bench/generate_time.sh [build/bin]
#   SIZE=1000000 bench/generate_time.sh old/bin
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
bin="${1:-$here/build/bin}"
size="${SIZE:-1000000}"
[ -x "$bin/velkor-board-server" ] || { echo "no $bin/velkor-board-server (build it first)" >&2; exit 1; }

work="$(mktemp -d)"
trap 'stop_board_server; rm -rf "$work"' EXIT
source "$here/bench/board_server_lib.sh"

start="$(date +%s.%N)"
start_board_server "$work/out" "$bin/velkor-board-server" --listen 127.0.0.1:0 \
    --db "$work/board.db" --generate "$size"
end="$(date +%s.%N)"
ticks="$(awk '{print $14 + $15}' "/proc/$server_pid/stat")"
grep -E '^(generated|lists prepared)' "$work/out" || true
awk -v t="$ticks" -v hz="$(getconf CLK_TCK)" -v s="$start" -v e="$end" -v n="$size" \
    -v load="$(cut -d' ' -f1-3 /proc/loadavg)" 'BEGIN {
        printf "%d notices: %.1f CPU s, %.1f s until it listens (%.0f notices/s); load average %s\n",
            n, t / hz, e - s, n / (e - s), load }'
