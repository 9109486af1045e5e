#!/usr/bin/env bash
# Load on velkor-board-server over loopback with wrk: a first-page list, a new-data poll and a
# publish. Prints requests per second, latency percentiles and errors for each.
#
#   bench/server_load.sh [build/bin/velkor-board-server]
#   DURATION=20 CONNECTIONS=32 THREADS=2 bench/server_load.sh
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
server="${1:-$here/build/bin/velkor-board-server}"
duration="${DURATION:-10}"
connections="${CONNECTIONS:-16}"
threads="${THREADS:-2}"

command -v wrk >/dev/null || { echo "wrk is not installed" >&2; exit 1; }
[ -x "$server" ] || { echo "no server at $server (build it first)" >&2; exit 1; }

work="$(mktemp -d)"
server_pid=""
cleanup() {
    if [ -n "$server_pid" ]; then
        kill "$server_pid" 2>/dev/null || true
        wait "$server_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

"$server" --listen 127.0.0.1:0 --db "$work/board.db" --seed demo --daily-quota 0 \
    --keep-alive 100000 >"$work/out" 2>"$work/err" &
server_pid=$!
for _ in $(seq 1 200); do
    grep -q '^listening on ' "$work/out" 2>/dev/null && break
    sleep 0.05
done
host="$(sed -n 's/^listening on //p' "$work/out")"
[ -n "$host" ] || { echo "server did not start:" >&2; cat "$work/err" >&2; exit 1; }
base="http://$host/vexor/client"

decode() { curl -s "$1" | base64 -d | iconv -f GBK -t UTF-8; }

# A member without a daily quota publishes; its texts differ so none is a duplicate.
reg="$base/Register.asp?action=Reg&username=loadtest&password=load123&name1=%C0%EE&usertype=0"
reg+="&sex=%C4%D0&company=%B2%E2%CA%D4&province=%C9%CF%BA%A3%CA%D0&city=%C9%CF%BA%A3&url="
reg+="&sj=13900009999&tel=021-99990000&tel1=&sj1=&email=&address=%C6%D6%B6%AB&post="
reg+="&postcard=11010519491231002X&qq=10001&town="
[ "$(curl -s -X POST "$reg" | base64 -d)" = "RegSuccess" ] || { echo "registration failed" >&2; exit 1; }
login="$(decode "$base/client_login.asp?action=Login_Client&loginSign=0&username=loadtest&password=load123")"
member="$(awk -F'@@@@@' '{print $2}' <<<"$login")"
token="$(awk -F'@@@@@' '{print $34}' <<<"$login")"  # field 33: the session token

code="%C9%CF%BA%A3"  # 上海 in GBK
top="$base/GetInfo.asp?action=GetTopDatas&Code=$code&inType=8"
maxid="$(decode "$top" | awk -F'@@' '{print $3}' | awk -F'\\|\\|' '{print $1}')"
poll="$base/GetInfo.asp?action=GetNewDatas&maxid=$maxid&Code=$code&inType=8"

cat >"$work/publish.lua" <<EOF
local n = 0
request = function()
    n = n + 1
    local path = "/vexor/client/SetInfo.asp?action=Client_AddInfo&InfoSign=0&AddSign=NewInfo"
        .. "&Msg_Code=$code&Msg_Type=0&Msg_Content=load" .. wrk.thread_id .. "x" .. n
        .. "%CD%E2%B8%DF%C7%C5%CC%E1%CF%E4&Msg_Tel=Tel%3A021%2D99990000&Msg_Tel2=%B2%E2%CA%D4"
        .. "&Msg_Flag=$member&Msg_Company=%B2%E2%CA%D4&Msg_StartCity=$code&Msg_NetPhone=&Msg_QQ="
        .. "&Msg_UserName=loadtest&Msg_Class=0&InfoNum=0&Msg_OldID=&Msg_MemGo=0&SessionToken=$token"
    return wrk.format("POST", path)
end
EOF
cat >"$work/ids.lua" <<'EOF'
local counter = 0
setup = function(thread)
    counter = counter + 1
    thread:set("id", counter)
end
init = function() wrk.thread_id = id end
EOF
cat "$work/ids.lua" "$work/publish.lua" >"$work/publish_full.lua"

run() {
    local name="$1"; shift
    local out
    out="$(wrk -t"$threads" -c"$connections" -d"${duration}s" --latency "$@")"
    local rps p50 p90 p99 errors non2xx
    rps="$(awk '/^Requests\/sec/ {print $2}' <<<"$out")"
    p50="$(awk '$1=="50%" {print $2}' <<<"$out")"
    p90="$(awk '$1=="90%" {print $2}' <<<"$out")"
    p99="$(awk '$1=="99%" {print $2}' <<<"$out")"
    errors="$(awk '/Socket errors/ {print}' <<<"$out")"
    non2xx="$(awk '/Non-2xx/ {print $NF}' <<<"$out")"
    printf '%-22s %12s req/s   p50 %8s   p90 %8s   p99 %8s   non-2xx %s %s\n' \
        "$name" "$rps" "$p50" "$p90" "$p99" "${non2xx:-0}" "$errors"
}

echo "velkor-board-server on $host: wrk -t$threads -c$connections -d${duration}s, $(nproc) cores"
run "first page (上海)" "$top"
run "new-data poll" "$poll"
# Every publish empties the reply cache: lists are computed afresh ten times a second here.
(
    i=0
    while [ -e "$work/out" ]; do
        i=$((i + 1))
        curl -s -X POST "$base/SetInfo.asp?action=Client_AddInfo&InfoSign=0&AddSign=NewInfo&Msg_Code=$code&Msg_Type=0&Msg_Content=mixed$i&Msg_Tel=Tel&Msg_Tel2=a&Msg_Flag=$member&Msg_Company=a&Msg_StartCity=$code&Msg_NetPhone=&Msg_QQ=&Msg_UserName=loadtest&Msg_Class=0&InfoNum=0&Msg_OldID=&Msg_MemGo=0&SessionToken=$token" >/dev/null
        sleep 0.1
    done
) &
publisher=$!
run "first page, 10 pub/s" "$top"
kill "$publisher" 2>/dev/null || true
wait "$publisher" 2>/dev/null || true
run "publish" -s "$work/publish_full.lua" "http://$host"
accepted="$(decode "$base/GetInfoByID.asp?action=GetTopDatas&Msg_Flag=$member" | awk -F'@@' '{print $2}')"
echo "notices accepted from the publish run: $accepted"
