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

# stop_board_server: stops the server start_board_server started last, if it still runs.
stop_board_server() {
    if [ -n "${server_pid:-}" ]; then
        kill "$server_pid" 2>/dev/null || true
        wait "$server_pid" 2>/dev/null || true
        server_pid=""
    fi
}

# register_publisher BASE USER PHONE: registers USER (password load123, of 上海) with the
# mobile number PHONE on the server at BASE (http://HOST/vexor/client), logs in and sets member
# and token for the publish requests.
register_publisher() {
    local base="$1" user="$2" phone="$3" reg login
    reg="$base/Register.asp?action=Reg&username=$user&password=load123&name1=$(esc 李)&usertype=0"
    reg+="&sex=$(esc 男)&company=$(esc 测试)&province=$(esc 上海市)&city=$(esc 上海)&url="
    reg+="&sj=$phone&tel=021-99990000&tel1=&sj1=&email=&address=$(esc 浦东)&post="
    reg+="&postcard=11010519491231002X&qq=10001&town="
    [ "$(curl -s -X POST "$reg" | base64 -d)" = "RegSuccess" ] || { echo "registration of $user failed" >&2; exit 1; }
    login="$(decode "$base/client_login.asp?action=Login_Client&loginSign=0&username=$user&password=load123")"
    member="$(awk -F'@@@@@' '{print $2}' <<<"$login")"
    token="$(awk -F'@@@@@' '{print $34}' <<<"$login")"
}
