# Shared by the benchmark scripts that drive velkor-board-server (sourced, not run).

# GBK, percent-escaped.
esc() { printf '%s' "$1" | iconv -f UTF-8 -t GBK | od -An -tx1 -v | tr -d ' \n' | sed 's/../%&/g' | tr a-f A-F; }
# A reply's text: Base64 of GBK.
decode() { curl -s "$1" | base64 -d | iconv -f GBK -t UTF-8; }

# start_board_server LOGFILE COMMAND...: starts the server in the background, waits for its
# "listening on" line and sets server_pid and host (ADDR:PORT). A load may take a while.
start_board_server() {
    local log="$1"; shift
    "$@" >"$log" 2>"$log.err" &
    server_pid=$!
    for _ in $(seq 1 36000); do
        grep -q '^listening on ' "$log" 2>/dev/null && break
        kill -0 "$server_pid" 2>/dev/null || { cat "$log.err" >&2; exit 1; }
        sleep 0.05
    done
    host="$(sed -n 's/^listening on //p' "$log")"
}

# wait_warm LOGFILE: waits (at most 300 s) until a server started with --generate has read the
# market figures of its board, which it does after start on a thread of its own: measured
# before, that work would be counted in the figures of what follows.
wait_warm() {
    local log="$1"
    for _ in $(seq 1 3000); do
        grep -q '^market figures read' "$log" 2>/dev/null && return 0
        sleep 0.1
    done
}
