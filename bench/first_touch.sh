#!/usr/bin/env bash
# Lists nobody has asked for yet on a generated board: the first request of each of 40 city
# lists, 10 three-city lists, 16 keywords of one or two characters that are no region name
# (searches are new lists every time), 8 longer keywords, and 8 searches of several short
# keywords at once (of every type and of one). Prints the median and the slowest of each group,
# and how long the board took to generate.
#
#   bench/first_touch.sh [build/bin]
#   SIZE=1000000 bench/first_touch.sh
#   BOARD=FILE bench/first_touch.sh      (a board made before, e.g. by --generate; a copy is used)
#   SETTLE=SECONDS                       (the wait after the start before the first request; 20)
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
bin="${1:-$here/build/bin}"
size="${SIZE:-100000}"
[ -x "$bin/velkor-board-server" ] || { echo "no $bin/velkor-board-server (build it first)" >&2; exit 1; }

work="$(mktemp -d)"
server_pid=""
trap 'stop_board_server; rm -rf "$work"' EXIT

source "$here/bench/board_server_lib.sh"
if [ -n "${BOARD:-}" ]; then
    cp "$BOARD" "$work/board.db"
    start_board_server "$work/out" "$bin/velkor-board-server" --listen 127.0.0.1:0 \
        --db "$work/board.db"
    echo "board $BOARD, $(nproc) cores"
else
    start_board_server "$work/out" "$bin/velkor-board-server" --listen 127.0.0.1:0 \
        --db "$work/board.db" --generate "$size"
    echo "board of $size notices, $(nproc) cores: $(grep '^generated' "$work/out" || true); $(grep '^lists prepared' "$work/out" || true)"
fi
# The common short words are read into memory in the background after the start (seconds at
# 1M notices, beside the market figures); searches before that read the word index.
sleep "${SETTLE:-20}"
echo "load average $(cut -d' ' -f1-3 /proc/loadavg)"
base="http://$host/vexor/client"

# time_ms URL: one request, its time in milliseconds.
time_ms() { curl -s -o /dev/null -w '%{time_total}' "$1" | awk '{printf "%.2f\n", $1 * 1000}'; }
# report NAME FILE: median and slowest of the times in FILE.
report() {
    sort -n "$2" | awk -v name="$1" '{t[NR] = $1} END {
        m = NR % 2 ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2;
        printf "  %-34s %3d lists  median %7.2f ms  slowest %7.2f ms\n", name, NR, m, t[NR]}'
}

cities=(上海 北京 广州 深圳 天津 重庆 杭州 宁波 苏州 南京 无锡 常州 嘉兴 青岛 大连 厦门 福州 武汉
        长沙 成都 西安 郑州 济南 合肥 南昌 昆明 贵阳 南宁 石家庄 太原 沈阳 长春 哈尔滨 兰州 银川 西宁
        海口 温州 绍兴 东莞)
for c in "${cities[@]}"; do time_ms "$base/GetInfo.asp?action=GetTopDatas&Code=$(esc "$c")&inType=8"; done >"$work/city"
report "city list, first request" "$work/city"
for i in $(seq 0 9); do
    a="${cities[$i]}" b="${cities[$((i + 10))]}" c="${cities[$((i + 20))]}"
    time_ms "$base/GetInfo.asp?action=GetTopDatas&Code=$(esc "$a"),$(esc "$b"),$(esc "$c")&inType=8"
done >"$work/city3"
report "three-city list, first request" "$work/city3"
words=(急 冷藏 重箱 箱 提 吨 车 高 价 柜 现 回 长 运 单 货)
for w in "${words[@]}"; do time_ms "$base/GetSearchInfo.asp?action=GetTopDatas&KeyWords=$(esc "$w")&inType=8"; done >"$work/words"
report "short keyword, first request" "$work/words"
for w in "${words[@]}"; do time_ms "$base/GetSearchInfo.asp?action=GetTopDatas&KeyWords=$(esc "$w")&inType=8&_=again"; done >"$work/again"
report "short keyword, second request" "$work/again"
long=(40HQ 45HQ 20GP 40尺高箱 有动检 下午2点 化工原料 平板车)
for w in "${long[@]}"; do time_ms "$base/GetSearchInfo.asp?action=GetTopDatas&KeyWords=$(esc "$w")&inType=8"; done >"$work/long"
report "longer keyword, first request" "$work/long"
several=("急,冷藏" "车,货" "急,重箱,提" "箱,柜" "吨,价,现" "高,长,运" "回,单" "提,进,落")
for w in "${several[@]}"; do time_ms "$base/GetSearchInfo.asp?action=GetTopDatas&KeyWords=$(esc "$w")&inType=8"; done >"$work/several"
report "several short keywords, first" "$work/several"
for w in "${several[@]}"; do time_ms "$base/GetSearchInfo.asp?action=GetTopDatas&KeyWords=$(esc "$w")&inType=1"; done >"$work/several1"
report "several short keywords, one type" "$work/several1"
