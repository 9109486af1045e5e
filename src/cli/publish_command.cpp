// publish: one notice from --text, or one per row of a CSV file, through the member's
// publishing interval and daily quota, with a report of every row.

#include <algorithm>
#include <ostream>

#include "cli/commands.h"
#include "cli/csv_rows.h"
#include "cli/local_history.h"
#include "cli/notice_output.h"
#include "cli/publish_report.h"
#include "net/session_refusal.h"
#include "platform/atomic_file.h"
#include "platform/clock_text.h"
#include "publish/composer_rules.h"
#include "publish/publish_submission.h"
#include "publish/resend_pass.h"
#include "wire/c_number.h"
#include "wire/gbk.h"

namespace velkor::cli {
namespace {

// row is the number reported for the notice: its data-row number, or the number read back from an
// earlier report.
struct Notice {
    int row = 0;
    std::string text;
    int type = 0;  // 0 货源, 1 散货, 2 回程
};

// A count of 0 means no reposts; ParseResend only gives 1–1440 minutes and 1–100 times.
struct Resend {
    int minutes = 0;
    int count = 0;
};

// Any type other than 1 and 2 reads as 货源.
const char* TypeWord(int type) { return type == 1 ? "散货" : type == 2 ? "回程" : "货源"; }

// The record the desktop's composer would send for this text, with the member's contact
// lines; a refusal's message when the member may not send it.
ComposerDecision Compose(const ServerSession& s, const Notice& n) {
    ComposerInput input;
    // The composer knows only bulk and cargo, so type 2 goes in as cargo and is rewritten below.
    input.type = n.type == 1 ? ComposerType::Bulk : ComposerType::Cargo;
    input.content = n.text;
    input.startCity = s.city;
    input.contacts.tel = s.phone;
    input.contacts.mobile = s.mobile;
    input.contacts.tel2 = s.phone2;
    input.contacts.netPhone = s.netPhone;
    input.contacts.company = s.company;
    input.contacts.name = s.contactName;
    // The mobile, company and name lines are switched on; the other contact switches keep their
    // defaults.
    input.contacts.mobileOn = input.contacts.companyOn = input.contacts.nameOn = true;
    ComposerDecision d = DecidePublish(s, input);
    // The composer has no return-trip entry; the wire and the board have the type.
    if (d.send && n.type == 2 && d.record.type == "0") {
        // Only a record the composer typed "0" is changed. Its display line is rebuilt for type 2
        // and Fit runs again on the changed record.
        d.record.type = "2";
        d.record.displayLine = PublishDisplayLine("2", n.text);
        d.record.Fit();
    }
    return d;
}

// Why the composer's checks refused a notice, in the run's language.
std::string RefusalText(const CliContext& c, const std::string& message) {
    struct Pair {
        std::string_view zh, en;
    };
    static const Pair kPairs[] = {
        {publish_text::kNoRight, "the member may not publish"},
        {publish_text::kTooLong, "the text is longer than the member's content limit"},
        {publish_text::kNoBulkRight, "the member may not publish bulk cargo (散货)"},
        {publish_text::kNoCargoRight, "the member may not publish container cargo (货源)"},
    };
    // An empty message is reported as empty text.
    if (message.empty()) return std::string(c.Tr("empty text", "内容为空"));
    for (const Pair& p : kPairs) {
        // The message is matched against the composer's Chinese texts; any message not listed is
        // returned as it stands.
        if (p.zh != message) continue;
        std::string text(c.Tr(p.en, p.zh));
        // Blanks around the chosen text are removed.
        size_t first = text.find_first_not_of(' '), last = text.find_last_not_of(' ');
        return text.substr(first, last - first + 1);
    }
    return message;
}

// "30:5" gives 30 minutes and 5 times. A missing colon, a part that is not decimal or a value out
// of range returns false and leaves out unchanged.
bool ParseResend(const std::string& text, Resend& out) {
    size_t colon = text.find(':');
    long long minutes = 0, count = 0;
    if (colon == std::string::npos || !ParseDecimal(text.substr(0, colon), minutes) ||
        !ParseDecimal(text.substr(colon + 1), count))
        return false;
    if (minutes < 1 || minutes > 1440 || count < 1 || count > 100) return false;
    out = {static_cast<int>(minutes), static_cast<int>(count)};
    return true;
}

// Publishes a list of notices in order and keeps one report row per notice, with repost rows
// appended after them. worst_ keeps the highest exit code seen. session_ refers into stored_, so
// the StoredSession must outlive the run. The history is opened once here; if that fails,
// publications still go out but are not recorded locally.
class PublishRun {
  public:
    PublishRun(CliContext& c, StoredSession& stored, std::string reportPath, bool noWait)
        : c_(c),
          stored_(stored),
          session_(stored.session),
          reportPath_(std::move(reportPath)),
          noWait_(noWait),
          history_(c.dataDir) {
        historyOpen_ = history_.Open();
    }

    int Run(const std::vector<Notice>& notices, const Resend& resend);

  private:
    // Waits until the interval since the last publication has passed; false when the run
    // must stop (--no-wait, or an interrupt), with the reason in `why`.
    bool WaitForGate(size_t index, size_t total, int row, std::string& why);
    // The composer's checks; false (the row reported as rejected) when it may not be sent.
    bool ComposeOne(const Notice& n, ReportRow& row, PublishRecord& record);
    void SendOne(const PublishRecord& record, ReportRow& row, PublishResult& result);
    void Announce(const ReportRow& row, const std::string& message);
    void Save();
    void Resends(const PublishRecord& record, const PublishResult& first, const Resend& resend);

    CliContext& c_;
    StoredSession& stored_;
    const ServerSession& session_;
    std::string reportPath_;
    bool noWait_;
    LocalHistory history_;
    bool historyOpen_ = false;
    std::vector<ReportRow> rows_;
    bool reportFailed_ = false;
    int worst_ = kExitOk;
};

bool PublishRun::WaitForGate(size_t index, size_t total, int row, std::string& why) {
    // A negative interval counts as none.
    const std::int64_t interval = std::max(0, session_.publishInterval);
    bool waited = false;
    while (true) {
        if (c_.stop.Stopping()) {
            why = "interrupted";
            break;
        }
        const std::int64_t now = c_.now();
        // A clock set back never makes the wait longer than one interval.
        const std::int64_t last = std::min(stored_.lastPublish, now);
        const std::int64_t wait = last + interval - now;
        // A lastPublish of 0 means no earlier publication, so there is nothing to wait for.
        if (stored_.lastPublish == 0 || wait <= 0) {
            if (waited) c_.err << '\n';
            return true;
        }
        if (noWait_) {
            why = "publishing interval: " + std::to_string(wait) + " s left";
            c_.err << c_.Tr("the publishing interval has ", "发布间隔还剩 ") << wait
                   << c_.Tr(" s left; stopped (--no-wait)\n", " 秒；已停止（--no-wait）\n");
            return false;
        }
        // The '\r' redraws the same terminal line on each pass.
        c_.err << '\r' << c_.Tr("waiting ", "等待 ") << wait
               << c_.Tr(" s for the publishing interval (notice ", " 秒发布间隔（第 ") << index + 1
               << "/" << total << c_.Tr(", row ", " 条，行 ") << row << c_.Tr(")  ", "）  ")
               << std::flush;
        waited = true;
        // Sleeps one second per pass (wait is positive here), then rereads the clock and the stop
        // flag.
        if (!c_.Wait(std::chrono::milliseconds(std::min<std::int64_t>(wait, 1) * 1000))) {
            why = "interrupted";
            break;
        }
    }
    // Only an interrupt reaches this point.
    if (waited) c_.err << '\n';
    return false;
}

bool PublishRun::ComposeOne(const Notice& n, ReportRow& row, PublishRecord& record) {
    ComposerDecision d = Compose(session_, n);
    if (!d.send) {
        row.status = row_status::kRejected;
        row.reply = RefusalText(c_, d.message);
        worst_ = std::max<int>(worst_, kExitRefused);
        return false;
    }
    record = d.record;
    return true;
}

void PublishRun::SendOne(const PublishRecord& record, ReportRow& row, PublishResult& result) {
    PublishGate gate;  // the interval is waited for above, across runs
    PublishContext context{c_.transport, session_.host, session_,
                           [this](int ms) { return c_.stop.Pause(std::chrono::milliseconds(ms)); },
                           [] { return FormatNow(0); }};
    result = SendPublish(context, record, gate);
    row.reply = result.reply;
    if (result.outcome == PublishOutcome::Accepted) {
        row.status = row_status::kPublished;
        row.infoId = result.infoId;
        // The time is saved straight away under the member's name, so a later run still keeps the
        // interval even if this one stops.
        stored_.lastPublish = c_.now();
        SaveLastPublish(c_.configDir, session_.userName, stored_.lastPublish);
        if (historyOpen_)
            history_.Store().InsertPublished(record.code, record.type, record.content,
                                             record.startCity, result.infoId);
        return;
    }
    switch (result.outcome) {
        case PublishOutcome::Duplicate:
            row.status = row_status::kDuplicate;
            break;
        case PublishOutcome::QuotaFull:
            row.status = row_status::kQuotaFull;
            break;
        case PublishOutcome::Denied:
            // A refused token becomes session ended, which stops the whole run; other denials only
            // mark the row.
            row.status =
                IsTokenRefused(result.reply) ? row_status::kSessionEnded : row_status::kDenied;
            break;
        case PublishOutcome::Failed:
            // Failed returns before the refused code is set, so the row raises the result to the
            // network code; max keeps the highest code of all rows.
            row.status = row_status::kFailed;
            worst_ = std::max<int>(worst_, kExitNetwork);
            return;
        default:
            // A word this program does not know is no proof of a publication.
            row.status = row_status::kDenied;
            break;
    }
    worst_ = std::max<int>(worst_, kExitRefused);
}

void PublishRun::Announce(const ReportRow& row, const std::string& message) {
    // Published and reposted rows go to out and all others to err, as tab-separated columns with
    // "-" when there is no id.
    std::ostream& o = row.status == row_status::kPublished || row.status == row_status::kReposted
                          ? c_.out
                          : c_.err;
    o << row.row << '\t' << row.status << '\t' << (row.infoId.empty() ? "-" : row.infoId) << '\t'
      << Printable(row.text);
    if (!message.empty()) o << '\t' << Printable(message);
    o << '\n';
}

void PublishRun::Save() {
    // After one failed write the report is not tried again, so the message appears only once.
    if (reportPath_.empty() || reportFailed_) return;
    if (!WriteReport(reportPath_, rows_)) {
        reportFailed_ = true;
        c_.err << c_.Tr("cannot write the report ", "无法写入报告 ") << reportPath_ << '\n';
        worst_ = std::max<int>(worst_, kExitIncomplete);
    }
}

void PublishRun::Resends(const PublishRecord& record, const PublishResult& first,
                         const Resend& resend) {
    // The slot comes from the first publication; each repost sends the silent record built from
    // it.
    ResendSlot slot = ResendSlotFor(record, first);
    PublishContext context{c_.transport, session_.host, session_,
                           [this](int ms) { return c_.stop.Pause(std::chrono::milliseconds(ms)); },
                           [] { return FormatNow(0); }};
    for (int k = 1; k <= resend.count; ++k) {
        c_.err << c_.Tr("next repost in ", "下次重发：") << resend.minutes
               << c_.Tr(" min (", " 分钟后（") << k << "/" << resend.count << c_.Tr(")\n", "）\n");
        // An interrupted wait ends the reposts and marks the run incomplete.
        if (!c_.Wait(std::chrono::minutes(resend.minutes))) {
            worst_ = std::max<int>(worst_, kExitIncomplete);
            return;
        }
        PublishResult r = SendPublishSilent(context, SilentRecordFor(slot));
        ReportRow row;
        // Reposts take the first row's number and type. --resend is accepted only with --text,
        // which makes exactly one notice.
        row.row = rows_.front().row;
        row.type = rows_.front().type;
        row.text = record.content;
        row.reply = r.reply;
        if (r.outcome == PublishOutcome::Accepted) {
            row.status = row_status::kReposted;
            row.infoId = r.infoId;
        } else {
            row.status =
                r.outcome == PublishOutcome::Failed ? row_status::kFailed : row_status::kDenied;
            worst_ = std::max<int>(
                worst_, r.outcome == PublishOutcome::Failed ? kExitNetwork : kExitRefused);
        }
        rows_.push_back(row);
        Announce(row, ResendRefusalText(r));
        Save();
    }
}

int PublishRun::Run(const std::vector<Notice>& notices, const Resend& resend) {
    // Every row starts as not sent, and the report is written before anything is sent, so even an
    // interrupted run leaves a report listing every row.
    for (const Notice& n : notices)
        rows_.push_back({n.row, row_status::kNotSent, "", "", TypeWord(n.type), n.text});
    Save();
    std::string stopReason;
    size_t i = 0;
    for (; i < notices.size(); ++i) {
        PublishResult result;
        PublishRecord record;
        // A row the member may not send is reported at once, without a wait at the gate.
        if (ComposeOne(notices[i], rows_[i], record)) {
            if (!WaitForGate(i, notices.size(), notices[i].row, stopReason)) {
                // Stopped at the gate: the row stays not sent and the break leaves i on it, so it
                // and every later row get the stop reason.
                rows_[i].status = row_status::kNotSent;
                break;
            }
            SendOne(record, rows_[i], result);
        }
        Announce(rows_[i], rows_[i].status == row_status::kPublished ? "" : rows_[i].reply);
        Save();
        const std::string& status = rows_[i].status;
        // A full quota, no answer or an ended session stops the run. The ++i below leaves the
        // stopped row with its own reply, so only later rows get the reason.
        if (status == row_status::kQuotaFull) {
            stopReason = "daily quota reached";
        } else if (status == row_status::kFailed) {
            stopReason = "no answer from the server";
        } else if (status == row_status::kSessionEnded) {
            stopReason = "session ended";
            // Prints the session-ended message; the row's status already carries the refusal.
            ReportFailure(c_, result.reply);
        } else if (status == row_status::kPublished && resend.count > 0) {
            Resends(record, result, resend);
            // After the reposts the loop moves on; with --text there is no next notice.
            continue;
        } else {
            continue;
        }
        ++i;
        break;
    }
    if (i < notices.size()) {
        // Rows never reached get the stop reason as their reply, and the exit code becomes at
        // least incomplete.
        for (size_t k = i; k < notices.size(); ++k) rows_[k].reply = stopReason;
        worst_ = std::max<int>(worst_, kExitIncomplete);
        Save();
    }
    int published = 0;
    // Only first publications are counted; with 5 rows and 3 accepted the line reads "published
    // 3/5".
    for (const ReportRow& r : rows_) published += r.status == row_status::kPublished;
    if (notices.size() > 1 || !reportPath_.empty()) {
        // The summary is shown only for several notices or when a report is written.
        c_.err << c_.Tr("published ", "已发布 ") << published << "/" << notices.size();
        if (!reportPath_.empty()) c_.err << c_.Tr(", report: ", "，报告：") << reportPath_;
        c_.err << '\n';
    }
    return worst_;
}

}  // namespace

int RunPublish(const CommandArgs& args, CliContext& c) {
    const bool fromFile = args.Has("from"), fromText = args.Has("text");
    // Giving both sources or neither is a usage error.
    if (fromFile == fromText) {
        c.err << c.Tr("publish needs exactly one of --text and --from\n",
                      "publish 需要 --text 或 --from 之一\n");
        return kExitUsage;
    }
    Resend resend;
    // --resend with --from is always a usage error, whatever its value.
    if (args.Has("resend") && (fromFile || !ParseResend(args.Value("resend"), resend))) {
        c.err << c.Tr("--resend is MIN:COUNT (1-1440 minutes, 1-100 times), with --text only\n",
                      "--resend 格式为 分钟:次数（1-1440 分钟，1-100 次），仅用于 --text\n");
        return kExitUsage;
    }
    std::vector<Notice> notices;
    std::string reportPath = args.Value("report");
    if (fromText) {
        Notice n{1, args.Value("text"), 0};
        // The default is 货源. An empty --type parses as every type (8), and n.type > 2 refuses it.
        if (!ParseTypeOption(args.Value("type", "货源"), n.type) || n.type > 2) {
            c.err << c.Tr("--type is 货源, 散货 or 回程\n", "--type 应为 货源、散货 或 回程\n");
            return kExitUsage;
        }
        notices.push_back(std::move(n));
    } else {
        const std::string path = args.Value("from");
        std::string text;
        if (!ReadWholeFile(path, text)) {
            c.err << c.Tr("cannot read ", "无法读取 ") << path << '\n';
            return kExitUsage;
        }
        // The encoding is checked before parsing, so every row's text is valid UTF-8.
        if (!IsValidUtf8(text)) {
            c.err << path << c.Tr(": not UTF-8 text", "：不是 UTF-8 文本") << '\n';
            return kExitUsage;
        }
        CsvParse csv = ParseCsv(text);
        if (!csv.error.empty()) {
            c.err << path << ": " << csv.error << '\n';
            return kExitUsage;
        }
        size_t first = 0;
        // ParseCsv never gives a row with no cells, so rows[0][0] exists. A first cell of "text"
        // or "内容" marks a header, which is skipped.
        if (!csv.rows.empty() && (csv.rows[0][0] == "text" || csv.rows[0][0] == "内容")) first = 1;
        // A report of an earlier run is taken as its input again: the rows it did not publish,
        // with their numbers, so a run that stopped half-way goes on where it ended.
        const bool report = !csv.rows.empty() && csv.rows[0].size() == 6 &&
                            csv.rows[0][0] == "row" && csv.rows[0][1] == "status";
        if (report) first = 1;
        for (size_t r = first; r < csv.rows.size(); ++r) {
            std::vector<std::string> cells = csv.rows[r];
            // Numbers count data rows from 1 after any header, not file lines; csv.lines holds the
            // file lines for messages.
            long long number = static_cast<long long>(r - first + 1);
            if (report) {
                // Report rows with the wrong cell count or a bad row number are skipped silently,
                // as are rows already published or reposted.
                if (cells.size() != 6 || !ParseDecimal(cells[0], number)) continue;
                if (cells[1] == row_status::kPublished || cells[1] == row_status::kReposted)
                    continue;
                // A report row is row, status, two further columns, type, text (as Run lays them
                // out), so it becomes {text, type} and keeps its reported number.
                cells = {cells[5], cells[4]};
            }
            Notice n{static_cast<int>(number), cells[0], 0};
            // An empty type cell, or a file with only one column, means 货源.
            if (cells.size() > 1 &&
                (!ParseTypeOption(cells[1].empty() ? "货源" : cells[1], n.type) || n.type > 2)) {
                c.err << path << c.Tr(": line ", "：第 ") << csv.lines[r]
                      << c.Tr(": the type is 货源, 散货 or 回程\n",
                              " 行：类型应为 货源、散货 或 回程\n");
                return kExitUsage;
            }
            notices.push_back(std::move(n));
        }
        // A report with every row published is a success with nothing to do.
        if (notices.empty() && report) {
            c.out << c.Tr("nothing left to publish\n", "没有待发布的信息\n");
            return kExitOk;
        }
        if (notices.empty()) {
            c.err << path << c.Tr(": no notices\n", "：没有信息\n");
            return kExitUsage;
        }
        // The default report sits beside the input: rows.csv gives rows.csv.report.csv.
        if (reportPath.empty()) reportPath = path + ".report.csv";
    }
    // The session is loaded only after the input has passed every check.
    std::optional<StoredSession> stored = RequireSession(c);
    if (!stored) return kExitUsage;
    PublishRun run(c, *stored, reportPath, args.Has("no-wait"));
    return run.Run(notices, resend);
}

}  // namespace velkor::cli
