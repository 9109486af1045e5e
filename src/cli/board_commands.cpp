// list, show, nums, collections and history: reading the board and the local database.

#include <ostream>

#include "cli/commands.h"
#include "cli/local_history.h"
#include "cli/notice_output.h"
#include "model/categories.h"
#include "net/list_parser.h"
#include "net/request_paths.h"
#include "platform/clock_text.h"
#include "publish/history_text.h"
#include "publish/publish_record.h"
#include "wire/c_number.h"

namespace velkor::cli {
namespace {

// Rows per page, matching the 50 that the list help promises.
constexpr std::int64_t kPageSize = 50;

// Given to ParseInfoList as its source of the current time text.
std::string NowText() { return FormatNow(0); }

bool ReadFormat(const CommandArgs& args, CliContext& c, Format& format) {
    if (ParseFormat(args.Value("format", "table"), format)) return true;
    c.err << c.Tr("--format is table, json or csv\n", "--format 应为 table、json 或 csv\n");
    return false;
}

bool ReadPage(const CommandArgs& args, CliContext& c, int& page) {
    long long n = 1;
    // Without --page, n keeps 1. With --page, the value must parse and fall between 1 and 100000.
    if (!args.Has("page") || (ParseDecimal(args.Value("page"), n) && n >= 1 && n <= 100000)) {
        page = static_cast<int>(n);
        return true;
    }
    c.err << c.Tr("--page is a number from 1\n", "--page 应为从 1 起的页码\n");
    return false;
}

// Fetches page `page` of a list: the first page gives the count, a later one starts at its
// rows. The paths are made by the caller for the count it is given.
int FetchPage(CliContext& c, const std::string& host, int page,
              const std::function<std::string()>& firstPath,
              const std::function<std::string(std::int64_t start, std::int64_t total)>& pagePath,
              InfoList& out) {
    // The first page is always fetched, because its count header gives the total that a later
    // page's path needs.
    std::string reply = c.transport.Request("GET", host, firstPath());
    if (int code = ReportFailure(c, reply)) return code;
    out = ParseInfoList(reply, ListHeader::WithCount, NowText);
    if (page == 1) return kExitOk;
    const std::int64_t total = out.total;
    out.records.clear();
    // For page 3, start is 100. If total is 100, the page is past the end and returns no rows,
    // keeps the total, and exits 0.
    const std::int64_t start = (page - 1) * kPageSize;
    if (start >= total) return kExitOk;
    reply = c.transport.Request("GET", host, pagePath(start, total));
    if (int code = ReportFailure(c, reply)) return code;
    out.records = ParseInfoList(reply, ListHeader::WithoutCount, NowText).records;
    out.total = total;
    return kExitOk;
}

}  // namespace

int RunList(const CommandArgs& args, CliContext& c) {
    Format format;
    int page = 1, inType = kAllTypes;
    if (!ReadFormat(args, c, format) || !ReadPage(args, c, page)) return kExitUsage;
    if (!ParseTypeOption(args.Value("type"), inType)) {
        c.err << c.Tr("--type is 货源, 散货 or 回程\n", "--type 应为 货源、散货 或 回程\n");
        return kExitUsage;
    }
    const std::string region = args.Value("region");
    const std::string keywords = KeywordList(args.Value("keywords"));
    const std::string type = std::to_string(inType);
    InfoList list;
    // The lambdas capture region, keywords and type by reference. They are called only inside
    // FetchPage, while those locals are alive.
    int code = FetchPage(
        c, HostFor(c), page, [&] { return SearchFirstPagePath(region, keywords, type); },
        [&](std::int64_t start, std::int64_t total) {
            return SearchPagePath(region, start, total, keywords, type);
        },
        list);
    if (code) return code;
    WriteNotices(c.out, format, list.records, list.total, page, c.lang == Lang::Zh);
    return kExitOk;
}

int RunShow(const CommandArgs& args, CliContext& c) {
    Format format;
    long long id = 0;
    if (!ReadFormat(args, c, format)) return kExitUsage;
    // arguments[0] exists because show takes exactly one argument.
    if (!ParseNoticeId(args.arguments[0], id)) {
        c.err << c.Tr("ID is a notice number\n", "ID 应为信息编号\n");
        return kExitUsage;
    }
    // The board has no single-notice request: the whole country's notices after id - 1,
    // oldest first, begin with this one (dealt and deleted ones included).
    std::string reply = c.transport.Request("GET", HostFor(c),
                                            NewByRegionPath(std::to_string(id - 1), "", kAllTypes));
    if (int code = ReportFailure(c, reply)) return code;
    for (const InfoRecord& r : ParseInfoList(reply, ListHeader::WithoutCount, NowText).records) {
        // The match is on the decimal text of id, so an InfoID written any other way for the same
        // number is not found.
        if (r.InfoID != std::to_string(id)) continue;
        WriteNotice(c.out, format, r, c.lang == Lang::Zh);
        return kExitOk;
    }
    // A notice that is not found exits with 1, not with the server-refusal code.
    c.err << c.Tr("no notice ", "没有这条信息：") << id << '\n';
    return kExitIncomplete;
}

int RunNums(const CommandArgs& args, CliContext& c) {
    Format format;
    if (!ReadFormat(args, c, format)) return kExitUsage;
    std::string reply = c.transport.Request("GET", HostFor(c), NationalCountPath());
    if (int code = ReportFailure(c, reply)) return code;
    NationalCounts n = ParseNums(reply);
    // Partial counts are treated as a refusal, code 3, rather than printed with gaps.
    if (!n.complete) {
        c.err << c.Tr("the server's counts are incomplete\n", "服务器返回的统计不完整\n");
        return kExitRefused;
    }
    if (format == Format::Json) {
        c.out << "{\"notices\":" << n.first << ",\"today\":" << n.second
              << ",\"online\":" << n.third << "}\n";
    } else {
        std::vector<std::string> header = {"notices", "today", "online"};
        // Only the table gets Chinese headers. CSV and JSON keep the English keys, so their output
        // does not change with the locale.
        if (c.lang == Lang::Zh && format == Format::Table)
            header = {"信息总数", "今日信息", "在线会员"};
        std::vector<std::vector<std::string>> rows = {
            {std::to_string(n.first), std::to_string(n.second), std::to_string(n.third)}};
        if (format == Format::Csv)
            WriteCsv(c.out, header, rows);
        else
            WriteTable(c.out, header, rows);
    }
    return kExitOk;
}

int RunCollections(const CommandArgs& args, CliContext& c) {
    Format format;
    int page = 1;
    if (!ReadFormat(args, c, format) || !ReadPage(args, c, page)) return kExitUsage;
    // RequireSession gives nothing without a login. Exit 2 matches "usage or not logged in".
    std::optional<StoredSession> stored = RequireSession(c);
    if (!stored) return kExitUsage;
    const ServerSession& s = stored->session;
    const std::string flag = CollectedMsgFlag(s.userId);
    InfoList list;
    int code = FetchPage(
        c, s.host, page,
        [&] { return WithSessionToken(FirstPageCollectedPath(flag), s.sessionToken); },
        [&](std::int64_t start, std::int64_t total) {
            return WithSessionToken(PageCollectedPath(start, total, flag), s.sessionToken);
        },
        list);
    if (code) return code;
    WriteNotices(c.out, format, list.records, list.total, page, c.lang == Lang::Zh);
    return kExitOk;
}

int RunHistory(const CommandArgs& args, CliContext& c) {
    Format format;
    if (!ReadFormat(args, c, format)) return kExitUsage;
    LocalHistory history(c.dataDir);
    // History reads only the local database and needs no login.
    if (!history.Open()) {
        c.err << c.Tr("cannot open the local database ", "无法打开本地数据库 ") << history.Path()
              << '\n';
        return kExitIncomplete;
    }
    const bool zh = c.lang == Lang::Zh;
    std::vector<PublishedRow> rows = history.Store().ListPublished();
    // JSON output is one object per line with no enclosing array, the same style watch uses.
    if (format == Format::Json) {
        for (const PublishedRow& r : rows) {
            c.out << "{\"id\":" << r.msgInfoId << ",\"time\":" << JsonString(r.msgAddTime)
                  << ",\"type\":" << JsonString(PublishTypeName(std::to_string(r.msgType)))
                  << ",\"region\":" << JsonString(r.msgCode)
                  << ",\"dealt\":" << (r.msgSuccess ? "true" : "false")
                  << ",\"text\":" << JsonString(r.msgContent) << "}\n";
        }
        return kExitOk;
    }
    std::vector<std::vector<std::string>> table;
    for (const PublishedRow& r : rows) {
        // A notice that is not dealt gets an empty state cell, in both languages.
        std::string state = r.msgSuccess ? (zh ? "已成交" : "dealt") : "";
        table.push_back({std::to_string(r.msgInfoId), r.msgAddTime,
                         std::string(PublishTypeName(std::to_string(r.msgType))), r.msgCode, state,
                         r.msgContent});
    }
    std::vector<std::string> header = {"id", "time", "type", "region", "state", "text"};
    if (zh && format == Format::Table) header = {"编号", "时间", "类型", "地区", "状态", "内容"};
    if (format == Format::Csv)
        WriteCsv(c.out, header, table);
    else
        WriteTable(c.out, header, table);
    return kExitOk;
}

}  // namespace velkor::cli
