/*
 * Builds reproducible sample notices from an index. Each field is cycled from small tables or
 * formatted from the index taken modulo a few small values, so consecutive indices give varied but
 * repeatable records. SampleCells runs one record through ComposeRow, with the given display flags
 * and no marks, to get the cells the board stores.
 */
#pragma once
// Plausible board notices for widget tests, benchmarks and the screenshot harness.

#include <cstdio>
#include <string>

#include "model/info_record.h"

namespace velkor::samples {

inline InfoRecord SampleRecord(int i) {
    static const char* const kRoutes[] = {"上海到宁波",     "宁波北仑到苏州工业园区",
                                          "深圳盐田到东莞", "天津新港到北京亦庄",
                                          "青岛到济南",     "广州南沙到佛山顺德"};
    static const char* const kLoads[] = {
        "40尺高箱一个，今天下午装货，价格面议，要求车况好、司机熟悉路线",
        "散货20吨，钢材，明天上午装，有意者速联系", "回程车两辆，9.6米厢式，随时可走",
        "20尺普柜两个，急走，运费现结",
        "长期需要拖车，每天三到五个柜，欢迎车队合作，价格优惠，手续齐全，可开发票"};
    static const char* const kCompanies[] = {"申通物流", "顺达货运代理", "", "远航集装箱运输"};
    char buf[64];
    InfoRecord r;
    r.InfoID = std::to_string(900000 + i);
    r.Msg_Code = i % 3 == 0 ? "021" : "0574";
    r.Msg_Type = std::to_string(i % 3);
    // The route cycles every 6 indices, while the load changes only every second index; i=6 gives
    // kRoutes[0] with kLoads[3].
    r.Msg_Content = std::string(kRoutes[i % 6]) + "，" + kLoads[(i / 2) % 5];
    // %07d zero-pads to seven digits: i=6 gives 47514, so the number is "13800047514".
    std::snprintf(buf, sizeof buf, "1380%07d", (i * 7919) % 10000000);
    r.Msg_Tel = buf;
    std::snprintf(buf, sizeof buf, "0574-8%07d", (i * 104729) % 10000000);
    r.Msg_Tel2 = buf;
    r.Msg_MemGo = i % 4 == 0 ? "1" : "0";
    r.Msg_NetPhone = i % 5 == 0 ? "np" + std::to_string(i) : "";
    r.Msg_QQ = i % 2 == 0 ? std::to_string(10000 + i) : "";
    r.Msg_UserName = "member" + std::to_string(i % 50);
    r.Msg_Class = "1";
    r.Msg_Flag = i % 7 == 0 ? "0" : std::to_string(100 + i % 50);
    // Every index with i%4==2 gets the empty company name.
    r.Msg_Company = kCompanies[i % 4];
    r.DealtFlag = i % 11 == 5 ? "1" : "0";
    r.DeletedFlag = i % 13 == 7 ? "1" : "0";
    // The hour runs 8 to 17 and the minute steps by 7; i=6 gives "14:42:02" after the date part.
    std::snprintf(buf, sizeof buf, "2012-03-07 %d:%02d:02", 8 + i % 10, (i * 7) % 60);
    r.PublishTime = buf;
    return r;
}

}  // namespace velkor::samples

#include "board/row_text.h"
#include "model/board_row.h"
#include "model/mark_list.h"

namespace velkor::samples {

// Every display switch on.
inline DisplayFlags AllShown() {
    DisplayFlags flags;
    flags.showType = flags.showTel = flags.showQQ = flags.showCode = flags.showTel2 = true;
    return flags;
}

// The row of SampleRecord(i) as the board stores it.
inline BoardRowCells SampleCells(int i, const DisplayFlags& flags = AllShown()) {
    // One empty mark set is built once and shared by every call.
    static const BoardMarks noMarks;
    return ComposeRow(SampleRecord(i), flags, noMarks, 0).cells;
}

}  // namespace velkor::samples
