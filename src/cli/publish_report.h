#pragma once
// The report of a publishing run: one line per input row with what became of it, written
// again (atomically) after every row, so a run that ends half-way, by the quota, the gate, a
// failure or a crash, still names every row that was not published.

#include <string>
#include <vector>

namespace velkor::cli {

// The status words of the report (stable: scripts read them).
namespace row_status {
inline constexpr const char* kPublished = "published";
inline constexpr const char* kDuplicate = "duplicate";   // "AddError"
inline constexpr const char* kQuotaFull = "quota-full";  // "AddFull"
inline constexpr const char* kDenied = "denied";         // "AddDeny"
inline constexpr const char* kSessionEnded = "session-ended";
inline constexpr const char* kRejected = "rejected";  // refused before sending
inline constexpr const char* kFailed = "failed";      // no answer
inline constexpr const char* kNotSent = "not-sent";   // the run ended before this row
inline constexpr const char* kReposted = "reposted";
}  // namespace row_status

struct ReportRow {
    int row = 0;  // the data row's number (1 = the first notice of the file)
    std::string status = row_status::kNotSent;
    std::string infoId;
    std::string reply;  // the server's word, or why the row was not sent
    std::string type;
    std::string text;
};

// "row,status,id,reply,type,text" and the rows, CSV.
std::string ReportText(const std::vector<ReportRow>& rows);
bool WriteReport(const std::string& path, const std::vector<ReportRow>& rows);

}  // namespace velkor::cli
