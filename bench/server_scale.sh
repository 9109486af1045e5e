#!/usr/bin/env bash
# The board server at scale: builds boards of each size with --generate, then measures with wrk
# the first page, a deep page, a Code list of three cities, a keyword list, GetNums and
# publishing, alone and with 10 publishes a second going on, plus publishing on a bare
# cpp-httplib server in the same run. List requests carry a unique extra parameter, so every
# one misses the reply cache ("uncached"); "first page, cached" repeats one URL.
#
# Each board is measured on every storage of STORAGES: "sqlite" (the embedded file), "pg1"
# (one server on PostgreSQL) and "pg2" (two servers on the same PostgreSQL database, the load
# split between them by two wrk processes; the 10 publishes a second go to the first one, so
# the second one's cached replies are dropped by change notices). PostgreSQL runs as a
# throw-away cluster of this script (tests/support/pg_cluster.sh). On a machine of two cores
# that wrk, PostgreSQL and the servers share, two servers show the cost per request and that
# the board stays right, not a speed-up.
#
#   bench/server_scale.sh [build/bin]
#   SIZES="10000 100000" STORAGES="sqlite pg1 pg2" DURATION=5 CONNECTIONS=16 THREADS=2 bench/server_scale.sh
#   PUBLISH_ONLY=1 SIZES=100000 STORAGES=sqlite DURATION=3 bench/server_scale.sh   (publish rows alone)
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
bin="${1:-$here/build/bin}"
sizes="${SIZES:-10000 100000 1000000}"
storages="${STORAGES:-sqlite pg1 pg2}"
duration="${DURATION:-5}"
connections="${CONNECTIONS:-16}"
publish_only="${PUBLISH_ONLY:-0}"
threads="${THREADS:-2}"

command -v wrk >/dev/null || { echo "wrk is not installed (scripts/install-deps.sh)" >&2; exit 1; }
for b in velkor-board-server bare_http_server; do
    [ -x "$bin/$b" ] || { echo "no $bin/$b (build it first)" >&2; exit 1; }
done

work="$(mktemp -d)"
server_pid=""
server2_pid=""
publisher_pid=""
pg_state=""
stop_server() {
    if [ -n "$publisher_pid" ]; then kill "$publisher_pid" 2>/dev/null || true; wait "$publisher_pid" 2>/dev/null || true; publisher_pid=""; fi
    if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; server_pid=""; fi
    if [ -n "$server2_pid" ]; then kill "$server2_pid" 2>/dev/null || true; wait "$server2_pid" 2>/dev/null || true; server2_pid=""; fi
}
cleanup() {
    stop_server
    [ -z "$pg_state" ] || bash "$here/tests/support/pg_cluster.sh" stop "$pg_state" || true
    rm -rf "$work"
}
trap cleanup EXIT

case " $storages " in
    *" pg1 "* | *" pg2 "*)
        command -v psql >/dev/null || { echo "psql is not installed (scripts/install-deps.sh)" >&2; exit 1; }
        pg_state="$work/pg"
        bash "$here/tests/support/pg_cluster.sh" start "$pg_state"
        pg_url="$(cat "$pg_state/url")"
        ;;
esac

source "$here/bench/board_server_lib.sh"
start() { start_board_server "$@"; }  # start LOGFILE ARGS...: sets server_pid and host

cat >"$work/ids.lua" <<'LUA'
local counter = 0
setup = function(thread)
    counter = counter + 1
    thread:set("id", counter)
end
init = function() n = 0 end
LUA
# Every request its own URL: no reply is ever served from the cache.
unique_lua() {
    cat "$work/ids.lua"
    cat <<LUA
request = function()
    n = n + 1
    return wrk.format("GET", "${1#http://$host}&_=" .. id .. "x" .. n)
end
LUA
}
publish_lua() {
    cat "$work/ids.lua"
    cat <<LUA
request = function()
    n = n + 1
    return wrk.format("POST", "$1" .. id .. "x" .. n .. "$2")
end
LUA
}

declare -A result
run() {  # run KEY URL [wrk args]: records "p50 p99 req/s"
    local key="$1" url="$2"; shift 2
    local out rps p50 p99
    out="$(wrk -t"$threads" -c"$connections" -d"${duration}s" --latency "$@" "$url")"
    rps="$(awk '/^Requests\/sec/ {printf "%.0f", $2}' <<<"$out")"
    p50="$(awk '$1=="50%" {print $2}' <<<"$out")"
    p99="$(awk '$1=="99%" {print $2}' <<<"$out")"
    result["$key"]="$p50 / $p99 / $rps"
    printf '  %-34s p50 %8s  p99 %8s  %8s req/s %s\n' "$key" "$p50" "$p99" "$rps" \
        "$(grep -E 'Non-2xx|Socket errors' <<<"$out" | tr '\n' ' ')"
}

# run KEY URL [wrk args] on both servers of "pg2" at once (half the connections each): the
# sum of req/s, the larger p50 and p99. The second server publishes other texts than the first
# (the duplicate rule would refuse the same ones).
run_split() {
    local key="$1" url="$2"; shift 2
    local half=$(( connections / 2 > threads ? connections / 2 : threads ))
    local second="${url/$host/$host2}"
    local args=("$@") args2=("${@/publish.lua/publish2.lua}")
    wrk -t"$threads" -c"$half" -d"${duration}s" --latency "${args[@]}" "$url" >"$work/wrk1" &
    local w1=$!
    wrk -t"$threads" -c"$half" -d"${duration}s" --latency "${args2[@]}" "$second" >"$work/wrk2"
    wait "$w1"
    local rps p50 p99
    rps="$(awk '/^Requests\/sec/ {s += $2} END {printf "%.0f", s}' "$work/wrk1" "$work/wrk2")"
    p50="$(awk '$1=="50%" {print $2}' "$work/wrk1" "$work/wrk2" | sort -h | tail -1)"
    p99="$(awk '$1=="99%" {print $2}' "$work/wrk1" "$work/wrk2" | sort -h | tail -1)"
    result["$key"]="$p50 / $p99 / $rps"
    printf '  %-34s p50 %8s  p99 %8s  %8s req/s %s\n' "$key" "$p50" "$p99" "$rps" \
        "$(cat "$work/wrk1" "$work/wrk2" | grep -E 'Non-2xx|Socket errors' | tr '\n' ' ')"
}

sh="$(esc 上海)"; three="$(esc 上海),$(esc 宁波),$(esc 苏州)"; word="$(esc 洋山港)"
country="$(esc 全国信息)"
echo "velkor-board-server scale: wrk -t$threads -c$connections -d${duration}s, $(nproc) cores; cells: p50 / p99 / req/s"

for size in $sizes; do
  for storage in $storages; do
    stop_server
    user="s${size}${storage}"
    case "$storage" in
        sqlite)
            db="$work/board-$size.db"
            start "$work/out-$size-$storage" "$bin/velkor-board-server" --listen 127.0.0.1:0 --db "$db" \
                --seed demo --daily-quota 0 --keep-alive 100000 --generate "$size"
            wait_warm "$work/out-$size-$storage"
            ;;
        pg1 | pg2)
            db="${pg_url%/*}/board_$size"
            # pg1 and pg2 measure the same database: the second finds it filled.
            if ! psql -qtA "$pg_url" -c "SELECT 1 FROM pg_database WHERE datname = 'board_$size'" | grep -q 1; then
                psql -q "$pg_url" -c "CREATE DATABASE board_$size TEMPLATE template0 ENCODING 'UTF8'"
                gen=(--seed demo --generate "$size")
            else
                gen=()
            fi
            start "$work/out-$size-$storage" "$bin/velkor-board-server" --listen 127.0.0.1:0 --db "$db" \
                --daily-quota 0 --keep-alive 100000 "${gen[@]}"
            [ ${#gen[@]} -eq 0 ] || wait_warm "$work/out-$size-$storage"
            ;;
        *) echo "unknown storage $storage (sqlite, pg1, pg2)" >&2; exit 1 ;;
    esac
    host1="$host"
    host2=""
    if [ "$storage" = pg2 ]; then
        pid1="$server_pid"
        start "$work/out2-$size-$storage" "$bin/velkor-board-server" --listen 127.0.0.1:0 --db "$db" \
            --daily-quota 0 --keep-alive 100000
        server2_pid="$server_pid"; server_pid="$pid1"; host2="$host"; host="$host1"
    fi
    base="http://$host/vexor/client"
    echo "board of $size notices (+3000 demo) on $storage: $(grep -E '^(generated|loaded)' "$work/out-$size-$storage" || echo 'filled before')"
    measure_run() { if [ -n "$host2" ]; then run_split "$@"; else run "$@"; fi; }

    phone="$(printf '%08d' $(( ((RANDOM << 15) | RANDOM) % 100000000 )))"
    register_publisher "$base" "$user" "139$phone"
    pub_head="/vexor/client/SetInfo.asp?action=Client_AddInfo&InfoSign=0&AddSign=NewInfo&Msg_Code=$sh&Msg_Type=0&Msg_Content=load$storage"
    pub_tail="$(esc 外高桥提箱)&Msg_Tel=Tel%3A021%2D99990000&Msg_Tel2=$(esc 测试)&Msg_Flag=$member&Msg_Company=$(esc 测试)&Msg_StartCity=$sh&Msg_NetPhone=&Msg_QQ=&Msg_UserName=$user&Msg_Class=0&InfoNum=0&Msg_OldID=&Msg_MemGo=0&SessionToken=$token"

    all="$(decode "$base/GetInfo.asp?action=GetTopDatas&Code=$country&inType=8" | awk -F'@@' '{print $2}')"
    first="$base/GetInfo.asp?action=GetTopDatas&Code=$sh&inType=8"
    deep="$base/GetInfo.asp?action=GetCurDatas&Code=$country&StartNum=$((all - 100))&TotalNum=$all&inType=8"
    city3="$base/GetInfo.asp?action=GetTopDatas&Code=$three&inType=8"
    keyword="$base/GetSearchInfo.asp?action=GetTopDatas&KeyWords=$word&inType=8"
    nums="$base/GetNums.asp"

    # The first request of a list builds its rank table (a pass over its index entries; on
    # PostgreSQL its count); the runs below measure what follows it.
    for url in "$first" "$deep" "$city3" "$keyword"; do
        printf '  first request %-70s %ss\n' "${url#$base/}" "$(curl -s -o /dev/null -w '%{time_total}' "$url")"
    done
    measure() {  # measure SUFFIX
        local s="$1" k="$size|$storage"
        unique_lua "$first" >"$work/first.lua"; measure_run "first page$s|$k" "http://$host" -s "$work/first.lua"
        measure_run "first page, cached$s|$k" "$first"
        unique_lua "$deep" >"$work/deep.lua"; measure_run "deep page$s|$k" "http://$host" -s "$work/deep.lua"
        unique_lua "$city3" >"$work/city3.lua"; measure_run "3-city Code$s|$k" "http://$host" -s "$work/city3.lua"
        unique_lua "$keyword" >"$work/kw.lua"; measure_run "keyword list$s|$k" "http://$host" -s "$work/kw.lua"
        measure_run "GetNums$s|$k" "$nums"
    }
    [ "$publish_only" = 1 ] || measure ""
    publish_lua "$pub_head" "$pub_tail" >"$work/publish.lua"
    publish_lua "${pub_head}b" "$pub_tail" >"$work/publish2.lua"
    measure_run "publish|$size|$storage" "http://$host" -s "$work/publish.lua"
    sleep 1  # publications still under way when wrk stopped
    echo "  notices accepted from $user: $(decode "$base/GetInfoByID.asp?action=GetTopDatas&Msg_Flag=$member" | awk -F'@@' '{print $2}')"
    # The same requests with a session token nobody holds: refused before any storage work.
    publish_lua "${pub_head}r" "${pub_tail%SessionToken=*}SessionToken=0123456789abcdef0123456789abcdef" >"$work/refused.lua"
    measure_run "publish, refused session|$size|$storage" "http://$host" -s "$work/refused.lua"
    if [ -n "$host2" ]; then
        # Both servers list every notice either of them accepted.
        echo "  ... as the second server lists them: $(decode "http://$host2/vexor/client/GetInfoByID.asp?action=GetTopDatas&Msg_Flag=$member" | awk -F'@@' '{print $2}')"
    fi

    if [ "$publish_only" != 1 ]; then
        (
            i=0
            while :; do
                i=$((i + 1))
                curl -s -X POST "http://$host${pub_head}bg$i$pub_tail" >/dev/null
                sleep 0.1
            done
        ) &
        publisher_pid=$!
        measure ", 10 pub/s"
    fi
    stop_server
    [ "$storage" != sqlite ] || rm -f "$db" "$db-wal" "$db-shm"
  done

    start "$work/bare-$size" "$bin/bare_http_server"
    run "bare httplib publish|$size|-" "http://$host" -s "$work/publish.lua"
    stop_server
done

echo
printf '| request |'; for size in $sizes; do for st in $storages; do printf ' %s %s |' "$size" "$st"; done; done; echo
printf '| --- |'; for size in $sizes; do for st in $storages; do printf ' --- |'; done; done; echo
for key in "first page" "first page, cached" "deep page" "3-city Code" "keyword list" "GetNums" \
    "first page, 10 pub/s" "first page, cached, 10 pub/s" "deep page, 10 pub/s" \
    "3-city Code, 10 pub/s" "keyword list, 10 pub/s" "GetNums, 10 pub/s" "publish" \
    "publish, refused session"; do
    printf '| %s |' "$key"
    for size in $sizes; do for st in $storages; do printf ' %s |' "${result["$key|$size|$st"]:-}"; done; done
    echo
done
printf '| bare httplib publish |'
for size in $sizes; do for st in $storages; do printf ' %s |' "${result["bare httplib publish|$size|-"]:-}"; done; done
echo
