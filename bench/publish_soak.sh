#!/usr/bin/env bash
# Sustained publishing with lists read beside it: RATE publishes a second (wrk, one request per
# connection every few milliseconds) and uncached first pages from two more connections, for
# DURATION seconds. Every INTERVAL seconds prints the server's memory (resident, of which
# anonymous and file-mapped), the size of its write-ahead log and of its database, and the
# notices stored; both must stay flat.
#
#   bench/publish_soak.sh [build/bin]
#   DURATION=1800 RATE=500 SIZE=100000 bench/publish_soak.sh
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
bin="${1:-$here/build/bin}"
duration="${DURATION:-120}"
rate="${RATE:-500}"
interval="${INTERVAL:-10}"
size="${SIZE:-0}"
command -v wrk >/dev/null || { echo "wrk is not installed (scripts/install-deps.sh)" >&2; exit 1; }
[ -x "$bin/velkor-board-server" ] || { echo "no $bin/velkor-board-server (build it first)" >&2; exit 1; }

work="$(mktemp -d)"
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

source "$here/bench/board_server_lib.sh"
gen=()
[ "$size" -gt 0 ] && gen=(--generate "$size")
start_board_server "$work/out" "$bin/velkor-board-server" --listen 127.0.0.1:0 \
    --db "$work/board.db" --seed demo --daily-quota 0 --keep-alive 1000000 "${gen[@]}"
pids+=("$server_pid")
[ "$size" -eq 0 ] || wait_warm "$work/out"
base="http://$host/vexor/client"
sh="$(esc 上海)"

register_publisher "$base" soak 13900009999

connections=5
delay=$((connections * 1000 / rate))
cat >"$work/publish.lua" <<LUA
local counter = 0
setup = function(thread) counter = counter + 1; thread:set("id", counter) end
init = function() n = 0 end
delay = function() return $delay end
request = function()
    n = n + 1
    return wrk.format("POST", "/vexor/client/SetInfo.asp?action=Client_AddInfo&InfoSign=0&AddSign=NewInfo&Msg_Code=$sh&Msg_Type=0&Msg_Content=soak" .. id .. "x" .. n .. "$(esc 外高桥提箱)&Msg_Tel=Tel%3A021%2D99990000&Msg_Tel2=$(esc 测试)&Msg_Flag=$member&Msg_Company=$(esc 测试)&Msg_StartCity=$sh&Msg_NetPhone=&Msg_QQ=&Msg_UserName=soak&Msg_Class=0&InfoNum=0&Msg_OldID=&Msg_MemGo=0&SessionToken=$token")
end
LUA
cat >"$work/lists.lua" <<LUA
init = function() n = 0 end
delay = function() return 5 end
request = function()
    n = n + 1
    return wrk.format("GET", "/vexor/client/GetInfo.asp?action=GetTopDatas&Code=$sh&inType=8&_=" .. n)
end
LUA
wrk -t1 -c"$connections" -d"${duration}s" -s "$work/publish.lua" "http://$host" >"$work/wrk-publish" &
pids+=($!)
wrk -t1 -c2 -d"${duration}s" -s "$work/lists.lua" "http://$host" >"$work/wrk-lists" &
pids+=($!)

echo "publishing at up to $rate/s for ${duration}s beside list reads, board of $size (+ demo), $(nproc) cores"
printf '%6s %10s %10s %10s %10s %10s %10s\n' seconds rss_MB anon_MB file_MB log_MB db_MB notices
kb() { awk -v k="$1:" '$1 == k {printf "%.0f", $2 / 1024}' "/proc/$server_pid/status"; }
mb() { [ -f "$1" ] && stat -c %s "$1" | awk '{printf "%.0f", $1 / 1048576}' || echo 0; }
for t in $(seq "$interval" "$interval" "$duration"); do
    sleep "$interval"
    notices="$(decode "$base/GetInfo.asp?action=GetTopDatas&Code=$(esc 全国信息)&inType=8&_=$t" | awk -F'@@' '{print $2}')"
    printf '%6s %10s %10s %10s %10s %10s %10s\n' "$t" "$(kb VmRSS)" "$(kb RssAnon)" "$(kb RssFile)" \
        "$(mb "$work/board.db-wal")" "$(mb "$work/board.db")" "$notices"
done
wait "${pids[1]}" "${pids[2]}" 2>/dev/null || true
echo "publish: $(awk '/^Requests\/sec/ {print $2 " req/s"}' "$work/wrk-publish"); lists: $(awk '/^Requests\/sec/ {print $2 " req/s"}' "$work/wrk-lists")"
