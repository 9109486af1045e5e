#!/usr/bin/env bash
# Publishing against the bare cpp-httplib server, round by round: in each round every build
# given (its bin directory) publishes on a fresh board, then the bare server of the first build
# answers the same requests; each build's figure is its share of that round's bare figure (the
# machine's load moves all of them between rounds, far less within one). The requests and wrk
# settings are those of bench/server_scale.sh's publish row. Also prints the server's CPU time
# per accepted publication (/proc/PID/stat over the run) and the load average.
#
#   bench/publish_rounds.sh BIN [BIN...]
#   ROUNDS=5 DURATION=3 SIZE=100000 CONNECTIONS=16 bench/publish_rounds.sh old/bin build/bin
#   PERF=DIR bench/publish_rounds.sh build/bin      (perf record -g of each server's run)
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
[ $# -ge 1 ] || { echo "usage: $0 BIN [BIN...]" >&2; exit 1; }
rounds="${ROUNDS:-3}"
duration="${DURATION:-3}"
size="${SIZE:-100000}"
connections="${CONNECTIONS:-16}"
threads="${THREADS:-2}"
perf_dir="${PERF:-}"
command -v wrk >/dev/null || { echo "wrk is not installed (scripts/install-deps.sh)" >&2; exit 1; }
for b in "$@"; do
    [ -x "$b/velkor-board-server" ] || { echo "no $b/velkor-board-server" >&2; exit 1; }
done
[ -x "$1/bare_http_server" ] || { echo "no $1/bare_http_server" >&2; exit 1; }

work="$(mktemp -d)"
server_pid=""
trap 'stop_board_server; rm -rf "$work"' EXIT
source "$here/bench/board_server_lib.sh"
sh="$(esc 上海)"
ticks="$(getconf CLK_TCK)"
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
# Context switches of all the server's threads so far.
switches() { cat /proc/"$1"/task/*/status 2>/dev/null | awk '/ctxt_switches/ {s += $2} END {print s + 0}'; }

publish_lua() {  # publish_lua HEAD TAIL: every request its own text
    cat <<LUA
local counter = 0
setup = function(thread) counter = counter + 1; thread:set("id", counter) end
init = function() n = 0 end
request = function()
    n = n + 1
    return wrk.format("POST", "$1" .. id .. "x" .. n .. "$2")
end
LUA
}
wrk_rps() { awk '/^Requests\/sec/ {printf "%.0f", $2}' "$1"; }

echo "publishing, ${duration}s rounds, wrk -t$threads -c$connections, board of $size, $(nproc) cores"
for round in $(seq 1 "$rounds"); do
    declare -A rps=() cpu=() accepted=() sw=() wchar=()
    i=0
    for b in "$@"; do
        i=$((i + 1))
        db="$work/board.db"
        rm -f "$db" "$db-wal" "$db-shm"
        start_board_server "$work/out" "$b/velkor-board-server" --listen 127.0.0.1:0 --db "$db" \
            --seed demo --daily-quota 0 --keep-alive 100000 --generate "$size"
        wait_warm "$work/out"
        base="http://$host/vexor/client"
        user="r${round}b$i"
        register_publisher "$base" "$user" "1390000$(printf '%04d' $((round * 10 + i)))"
        head="/vexor/client/SetInfo.asp?action=Client_AddInfo&InfoSign=0&AddSign=NewInfo&Msg_Code=$sh&Msg_Type=0&Msg_Content=loadsqlite"
        tail="$(esc 外高桥提箱)&Msg_Tel=Tel%3A021%2D99990000&Msg_Tel2=$(esc 测试)&Msg_Flag=$member&Msg_Company=$(esc 测试)&Msg_StartCity=$sh&Msg_NetPhone=&Msg_QQ=&Msg_UserName=$user&Msg_Class=0&InfoNum=0&Msg_OldID=&Msg_MemGo=0&SessionToken=$token"
        publish_lua "$head" "$tail" >"$work/publish.lua"
        perf_pid=""
        if [ -n "$perf_dir" ]; then
            mkdir -p "$perf_dir"
            perf record ${PERF_ARGS:--g} -o "$perf_dir/round$round-build$i.data" -p "$server_pid" 2>/dev/null &
            perf_pid=$!
        fi
        before="$(cpu_ticks "$server_pid")"
        sw_before="$(switches "$server_pid")"
        wchar_before="$(awk '$1 == "wchar:" {print $2}' "/proc/$server_pid/io")"
        wrk -t"$threads" -c"$connections" -d"${duration}s" -s "$work/publish.lua" "http://$host" >"$work/wrk"
        sleep 0.5  # publications still under way when wrk stopped
        after="$(cpu_ticks "$server_pid")"
        sw[$i]="$(( $(switches "$server_pid") - sw_before ))"
        wchar[$i]="$(( $(awk '$1 == "wchar:" {print $2}' "/proc/$server_pid/io") - wchar_before ))"
        [ -z "$perf_pid" ] || { kill -INT "$perf_pid"; wait "$perf_pid" || true; }
        rps[$i]="$(wrk_rps "$work/wrk")"
        accepted[$i]="$(decode "$base/GetInfoByID.asp?action=GetTopDatas&Msg_Flag=$member" | awk -F'@@' '{print $2}')"
        cpu[$i]="$(awk -v t=$((after - before)) -v hz="$ticks" -v n="${accepted[$i]}" 'BEGIN {printf "%.0f", (n > 0 ? t / hz * 1e6 / n : 0)}')"
        stop_board_server
    done
    start_board_server "$work/bare" "$1/bare_http_server"
    wrk -t"$threads" -c"$connections" -d"${duration}s" -s "$work/publish.lua" "http://$host" >"$work/wrk"
    bare="$(wrk_rps "$work/wrk")"
    bare_sw="$(switches "$server_pid")"
    stop_board_server
    line="round $round (load $(cut -d' ' -f1-3 /proc/loadavg)): bare $bare req/s ($(awk -v s="$bare_sw" -v n="$bare" -v d="$duration" 'BEGIN {printf "%.1f", s / (n * d)}') thread switches each)"
    for j in $(seq 1 "$i"); do
        line+="; build $j: ${rps[$j]} req/s = $(awk -v a="${rps[$j]}" -v b="$bare" 'BEGIN {printf "%.1f", 100 * a / b}') %, ${accepted[$j]} accepted, ${cpu[$j]} us CPU and $(awk -v s="${sw[$j]}" -v n="${accepted[$j]}" 'BEGIN {printf "%.1f", (n > 0 ? s / n : 0)}') thread switches and $(awk -v s="${wchar[$j]}" -v n="${accepted[$j]}" 'BEGIN {printf "%.1f", (n > 0 ? s / n / 1024 : 0)}') KiB written each"
    done
    echo "$line"
done
