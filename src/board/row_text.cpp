/*
 * Builds what a board row shows: the display text made of marked runs, a short time read by a
 * small scanf-like parser, the alert sound, the row height and the status and caption texts.
 * ComposeRow drives a row write: it sets the font weight from ownership and the sound from the raw
 * type code, then replaces the type code with its row name before the display text and the cells
 * are made.
 */
#include "board/row_text.h"

#include <algorithm>
#include <cstdio>

namespace velkor {
namespace {

constexpr std::string_view kDealtPrefix = "Ξ【已成交】§ ";
constexpr std::string_view kHiddenContact = "Ψ双击查看电话§ ";

void AppendRun(std::string& out, std::string_view mark, std::string_view a, std::string_view b = {},
               std::string_view c = {}) {
    out += mark;
    out += a;
    out += b;
    out += c;
    // Each run closes with "§ ", which restores the colour for the painter and leaves one space
    // between runs.
    out += "§ ";
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// One "%d" of a scanf-like reader: leading blanks, an optional sign, digits. Clamped so that
// junk cannot overflow.
bool ReadInt(std::string_view s, std::size_t& pos, int& out) {
    while (pos < s.size() && IsBlank(s[pos])) ++pos;
    bool negative = false;
    if (pos < s.size() && (s[pos] == '-' || s[pos] == '+')) negative = s[pos++] == '-';
    std::size_t start = pos;
    long long v = 0;
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
        // Clamping at one billion on each step keeps the long long from overflowing and the value
        // within int.
        v = std::min<long long>(v * 10 + (s[pos] - '0'), 1000000000);
        ++pos;
    }
    // With no digits after the blanks and sign, the read fails and out is left unchanged.
    if (pos == start) return false;
    out = static_cast<int>(negative ? -v : v);
    return true;
}

// A literal of the format; a blank in the format matches any run of blanks, even none.
bool Expect(std::string_view s, std::size_t& pos, char c) {
    if (c == ' ') {
        while (pos < s.size() && IsBlank(s[pos])) ++pos;
        return true;
    }
    if (pos < s.size() && s[pos] == c) {
        ++pos;
        return true;
    }
    return false;
}

}  // namespace

std::string DisplayTime(std::string_view publishTime) {
    std::string t(publishTime);
    // Turning "/" into "-" makes "2012/03/07 09:05" read like the dashed form.
    std::replace(t.begin(), t.end(), '/', '-');
    // year-month-day hour:minute:second; reading stops at the first mismatch.
    int v[6] = {0, 0, 0, 0, 0, 0};
    const char separators[] = {'-', '-', ' ', ':', ':'};
    std::size_t pos = 0;
    for (int i = 0; i < 6; ++i) {
        // From "2012-03-07 09:05:02" the reads give 2012, 3, 7, 9, 5, 2, so the result is "9:05".
        // If reading stops after the date, hour and minute stay 0 and the result is "0:00".
        if (i > 0 && !Expect(t, pos, separators[i - 1])) break;
        if (!ReadInt(t, pos, v[i])) break;
    }
    int hour = v[3], minute = v[4];
    char buf[32];
    std::snprintf(buf, sizeof buf, minute > 9 ? "%d:%d" : "%d:0%d", hour, minute);
    return buf;
}

std::string ComposeDisplayText(const InfoRecord& r, const DisplayFlags& flags,
                               const BoardMarks& marks) {
    // A deleted notice, whether by its own flag or by a mark, shows only the fixed deleted text.
    if (r.DeletedFlag == "1" || marks.IsDeleted(r.InfoID)) return std::string(kDeletedRowText);

    std::string out;
    out.reserve(r.Msg_Content.size() + r.Msg_Tel.size() + r.Msg_Tel2.size() + 96);
    if (r.DealtFlag == "1") out += kDealtPrefix;
    if (flags.showCode) AppendRun(out, "Θ[", r.Msg_Code, "]");
    if (flags.showType) AppendRun(out, "Ψ", r.Msg_Type);
    AppendRun(out, "η", r.Msg_Content);
    // The hint replaces the telephone, QQ and second telephone together. QQ alone is skipped when
    // it is empty; the two telephone runs are written even when empty.
    if (flags.contactHidden) {
        out += kHiddenContact;
    } else {
        if (flags.showTel) AppendRun(out, "Ψ", r.Msg_Tel);
        if (flags.showQQ && !r.Msg_QQ.empty()) AppendRun(out, "ΨQQ:", r.Msg_QQ);
        if (flags.showTel2) AppendRun(out, "Θ", r.Msg_Tel2);
    }
    AppendRun(out, "δ", DisplayTime(r.PublishTime));
    return out;
}

std::string RecomposeRowText(BoardRowCells& cells, const DisplayFlags& flags,
                             const BoardMarks& marks) {
    // The dealt flag is written back into the caller's cells, so the stored row keeps it.
    if (marks.IsDealt(cells[kColInfoId])) cells[kColDealt] = "1";
    return ComposeDisplayText(RecordFromRowCells(cells), flags, marks);
}

AlertSound AlertSoundFor(std::string_view rawTypeCode) {
    if (rawTypeCode == kTypeCargo) return AlertSound::Stock;
    if (rawTypeCode == kTypeBulk) return AlertSound::Car;
    return AlertSound::None;
}

std::string_view AlertSoundResource(AlertSound sound) {
    switch (sound) {
        case AlertSound::Stock:
            return "STOCK";
        case AlertSound::Car:
            return "CAR";
        case AlertSound::None:
            break;
    }
    return {};
}

ComposedRow ComposeRow(const InfoRecord& record, const DisplayFlags& flags, const BoardMarks& marks,
                       std::int64_t userId) {
    ComposedRow row;
    row.fontWeight = IsOwnNotice(record.Msg_Flag, userId) ? kRowFontOwn : kRowFontNormal;
    // The sound is chosen from the raw code before Msg_Type is replaced by its row name.
    row.sound = AlertSoundFor(record.Msg_Type);
    InfoRecord rowRecord = record;
    rowRecord.Msg_Type = TypeRowName(record.Msg_Type);
    std::string display = ComposeDisplayText(rowRecord, flags, marks);
    row.cells = MakeRowCells(rowRecord, std::move(display));
    return row;
}

int FitRowHeight(int textWidth, int textHeight, int columnWidth) {
    const long long w = std::max(textWidth, 0);
    // A display column squeezed to nothing cannot wrap: count the text as one line.
    const long long d = columnWidth > 0 ? (w + columnWidth - 1) / columnWidth : (w > 0 ? 1 : 0);
    return FitRowHeightForLines(static_cast<int>(std::min<long long>(d, 1'000'000)), textHeight);
}

int FitRowHeightForLines(int lines, int textHeight) {
    const long long h = textHeight;
    const long long d = std::max(lines, 0);
    const long long m = std::max(d, 1LL);
    // With h 16, one line gives 16 + 4 = 20, raised to 25 and returned as 27. Three lines give 48
    // − 4 = 44, returned as 45. Four or more lines are not adjusted.
    long long e = h * m;
    if (d <= 1) {
        e += h / 4;
    } else if (m < 4) {
        e -= (h * (m - 1)) / 8;
    }
    // A height that is not positive or is above 800 falls back to 80.
    if (e <= 0 || e > 800) {
        e = 80;
    } else if (e <= 25) {
        e = 25;
    }
    return static_cast<int>(e + 1 + (d < 2 ? 1 : 0));
}

std::string ListCountText(std::int64_t total) { return "共 " + std::to_string(total) + " 条信息"; }

std::string NationalCountText(std::int64_t count) { return std::to_string(count); }

Rgb RgbFromColourSetting(std::string_view value, Rgb fallback) {
    if (value.empty()) return fallback;
    std::int64_t v = LeadingNumber(value);
    // Bits 0–7 are red, 8–15 green and 16–23 blue, so 255 gives (255, 0, 0) and 65280 gives (0,
    // 255, 0).
    return Rgb{static_cast<int>(v & 0xFF), static_cast<int>((v >> 8) & 0xFF),
               static_cast<int>((v >> 16) & 0xFF)};
}

std::string BoardCaption(const std::vector<std::string>& regionEntries, int inType,
                         const AreaCodeLookup& areaCodeFor) {
    std::string caption = "◆ ";
    // With no entries the caption names the whole country and looks up a code for that name too.
    // Two or more entries are joined by "·", with no codes.
    if (regionEntries.size() < 2) {
        std::string entry = regionEntries.empty() ? "全国信息" : regionEntries.front();
        caption += entry;
        std::string code = areaCodeFor ? areaCodeFor(entry) : std::string();
        if (!code.empty()) caption += "(" + code + ")";
    } else {
        caption += regionEntries.front();
        for (std::size_t i = 1; i < regionEntries.size(); ++i) caption += "·" + regionEntries[i];
    }
    caption += " [";
    caption += TypeCaptionName(inType);
    caption += "]";
    return caption;
}

}  // namespace velkor
