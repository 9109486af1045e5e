// watch: the board's new notices and its deal and delete marks as they come, one JSON object
// a line, until interrupted.

#include <ostream>

#include "cli/commands.h"
#include "cli/notice_output.h"
#include "net/list_parser.h"
#include "net/request_paths.h"
#include "platform/clock_text.h"
#include "wire/c_number.h"

namespace velkor::cli {
namespace {

// A poll reply with this many records may not hold everything, so Poll keeps asking, up to 50
// rounds, until a reply comes back shorter than this.
constexpr size_t kNewDataLimit = 100;  // the server's most per poll

std::string NowText() { return FormatNow(0); }

// Returns the largest id among current and the records' InfoIDs, each read by CAtoll, as decimal
// text; e.g. current "120" with records 118 and 125 gives "125". Records can never lower the
// result below current.
std::string LargestId(const std::vector<InfoRecord>& records, std::string current) {
    long long best = CAtoll(current);
    for (const InfoRecord& r : records)
        if (CAtoll(r.InfoID) > best) best = CAtoll(r.InfoID);
    return std::to_string(best);
}

class Watch {
  public:
    Watch(CliContext& c, std::string code, std::string keywords, std::string type)
        : c_(c),
          host_(HostFor(c)),
          code_(std::move(code)),
          keywords_(std::move(keywords)),
          type_(std::move(type)) {}

    // The newest ids now: what is already there is not reported.
    bool Start() {
        // Asks for the newest notices with no starting id; only their largest id is kept, so
        // nothing already on the board is printed. An error reply makes Start fail and RunWatch
        // exit with the network code.
        std::string reply = Get(SearchNewPath("", code_, keywords_, type_));
        if (reply == kErrorReply) return false;
        maxId_ = LargestId(ParseInfoList(reply, ListHeader::WithoutCount, NowText).records, "0");
        for (Mark& m : marks_) {
            std::string id = Get(m.kind == 0 ? DealtMaxIdPath() : DeletedMaxIdPath());
            long long n = 0;
            // A reply that is not decimal leaves this mark's id empty, and that empty id is what
            // the first marks request then sends.
            m.maxId = ParseDecimal(id, n) ? id : "";
        }
        return true;
    }

    void Poll() {
        // A backlog larger than one reply comes over the following requests at once.
        for (int round = 0; round < 50 && !c_.stop.Stopping(); ++round) {
            // Each round asks only for notices after maxId_, which the round then advances.
            std::string reply = Get(SearchNewPath(maxId_, code_, keywords_, type_));
            if (reply == kErrorReply) return;
            InfoList list = ParseInfoList(reply, ListHeader::WithoutCount, NowText);
            for (const InfoRecord& r : list.records) {
                // A notice at or below the id already reported is skipped, so one returned again
                // is not printed twice.
                if (CAtoll(r.InfoID) <= CAtoll(maxId_)) continue;  // our copy of an earlier one
                // NoticeJson's opening brace is dropped so the event field leads the same JSON
                // object.
                c_.out << "{\"event\":\"notice\"," << NoticeJson(r).substr(1) << '\n';
            }
            maxId_ = LargestId(list.records, maxId_);
            c_.out.flush();
            // A short reply means the backlog is drained; a full one asks again at once with the
            // new maxId_.
            if (list.records.size() < kNewDataLimit) break;
        }
        for (Mark& m : marks_) {
            std::string reply =
                Get(m.kind == 0 ? DealtMarksPath(m.maxId) : DeletedMarksPath(m.maxId));
            // An error here returns from Poll entirely, so a failed dealt request also skips the
            // deleted marks until the next interval.
            if (reply == kErrorReply) return;
            MarkReply marks = ParseMarkList(reply);
            // Newest first in the reply: told oldest first.
            for (auto it = marks.marks.rbegin(); it != marks.marks.rend(); ++it) {
                if (it->infoId.empty()) continue;
                c_.out << "{\"event\":\"" << (m.kind == 0 ? "dealt" : "deleted")
                       << "\",\"id\":" << JsonNumber(it->infoId) << "}\n";
            }
            // The mark id moves only when the reply names a newest mark, so an empty reply asks
            // again from the same point.
            if (!marks.newestMarkId.empty()) m.maxId = marks.newestMarkId;
            c_.out.flush();
        }
    }

  private:
    struct Mark {
        int kind;  // 0 dealt, 1 deleted
        std::string maxId;
    };

    static std::string JsonNumber(const std::string& id) {
        long long n = 0;
        // Decimal ids are written as JSON numbers, anything else as a quoted JSON string.
        return ParseDecimal(id, n) ? std::to_string(n) : JsonString(id);
    }

    std::string Get(const std::string& path) {
        std::string reply = c_.transport.Request("GET", host_, path);
        // The warning is printed once per run of failures and not while stopping; the first good
        // reply clears failing_ so the next failure warns again.
        if (reply == kErrorReply && !c_.stop.Stopping()) {
            if (!failing_)
                c_.err << c_.Tr("no answer from the server; trying again\n",
                                "服务器无应答，稍后重试\n");
            failing_ = true;
        } else if (reply != kErrorReply) {
            failing_ = false;
        }
        return reply;
    }

    CliContext& c_;
    std::string host_, code_, keywords_, type_;
    std::string maxId_ = "0";
    // Dealt marks are fetched before deleted ones, each kind keeping its own last seen id.
    Mark marks_[2] = {{0, ""}, {1, ""}};
    bool failing_ = false;
};

}  // namespace

int RunWatch(const CommandArgs& args, CliContext& c) {
    int inType = kAllTypes;
    if (!ParseTypeOption(args.Value("type"), inType)) {
        c.err << c.Tr("--type is 货源, 散货 or 回程\n", "--type 应为 货源、散货 或 回程\n");
        return kExitUsage;
    }
    // Without --interval the watch polls every 5 seconds; a given value must be decimal and 1 to
    // 3600.
    long long seconds = 5;
    if (args.Has("interval") &&
        (!ParseDecimal(args.Value("interval"), seconds) || seconds < 1 || seconds > 3600)) {
        c.err << c.Tr("--interval is 1 to 3600 seconds\n", "--interval 应为 1 到 3600 秒\n");
        return kExitUsage;
    }
    Watch watch(c, args.Value("region"), KeywordList(args.Value("keywords")),
                std::to_string(inType));
    // A failure to read the starting ids exits before any wait or poll.
    if (!watch.Start()) return kExitNetwork;
    while (c.Wait(std::chrono::seconds(seconds))) watch.Poll();
    return kExitOk;
}

}  // namespace velkor::cli
