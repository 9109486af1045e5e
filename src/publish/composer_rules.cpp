/*
 * Decides everything for the publish dialog before a send. DecidePublish checks rights, emptiness,
 * length and type limits in that order, and when all pass it fills a PublishRecord and fits it.
 * FitComposerContent trims typed text to the same length rule. QuickGenerate joins the generator's
 * rows into a notice, and ParseHistoryUseLine splits a history line back into a type and its text.
 */
#include "publish/composer_rules.h"

#include <string_view>

#include "wire/gbk.h"

namespace velkor {

std::string PublishTypeCode(ComposerType type, std::string_view content) {
    // The content overrides the list: a Cargo entry whose text mentions 散货 still gets "1".
    if (content.find("散货") != std::string_view::npos) return "1";
    switch (type) {
        case ComposerType::Cargo:
            return "0";
        case ComposerType::Bulk:
            return "1";
        case ComposerType::Other:
            break;
    }
    return "8";
}

std::string FitComposerContent(std::string_view content, int contentLimit) {
    if (contentLimit <= 0) return std::string(content);
    // Example: a limit of 50 keeps at most 49 characters, because DecidePublish refuses a length
    // of 50 or more.
    const size_t most = static_cast<size_t>(contentLimit) - 1;
    if (GbkLength(content) <= most) return std::string(content);
    return GbkLeft(content, most);
}

ComposerDecision DecidePublish(const ServerSession& session, const ComposerInput& input) {
    ComposerDecision d;
    if (session.publishAllowed == 0) {
        d.message = publish_text::kNoRight;
        return d;
    }
    // Empty content returns with no message, so the dialog stops silently.
    if (input.content.empty()) return d;
    if (session.contentLimit > 0 &&
        GbkLength(input.content) >= static_cast<size_t>(session.contentLimit)) {
        d.message = publish_text::kTooLong;
        return d;
    }
    ContactLines lines = BuildContactLines(input.contacts);
    const std::string type = PublishTypeCode(input.type, input.content);
    // A publishTypeLimit of 1 bars code "1" and a limit of 2 bars code "0"; code "8" passes both.
    if (session.publishTypeLimit == 1 && type == "1") {
        d.message = publish_text::kNoBulkRight;
        return d;
    }
    if (session.publishTypeLimit == 2 && type == "0") {
        d.message = publish_text::kNoCargoRight;
        return d;
    }
    PublishRecord& r = d.record;
    r.code = session.city;
    r.startCity = input.startCity;
    r.content = input.content;
    r.flag = std::to_string(session.userId);
    r.tel = std::move(lines.tel);
    r.tel2 = std::move(lines.tel2);
    r.type = type;
    r.displayLine = PublishDisplayLine(type, input.content);
    r.oldId = input.oldId;
    r.Fit();
    d.send = true;
    return d;
}

QuickResult QuickGenerate(const QuickParts& p) {
    QuickResult result;
    if (p.doorCity.empty()) {
        result.missing = QuickResult::Missing::DoorCity;
        result.message = publish_text::kChooseDoorCity;
        return result;
    }
    if (p.destinationCity.empty()) {
        result.missing = QuickResult::Missing::DestinationCity;
        result.message = publish_text::kChooseDestinationCity;
        return result;
    }
    std::string text = p.time + p.shift + p.doorCity + p.doorCounty + p.direction +
                       p.destinationCity + p.destinationCounty;
    text += p.boxType;
    if (!p.count.empty()) text += p.count + "个";
    text += p.inspection;
    text += p.weightClass;
    if (!p.weight.empty()) text += p.weight + "吨";
    text += p.packing;
    text += p.consolidation;
    if (!p.price.empty()) text += p.price + "元";
    // The search restarts at the same position, so longer runs fold step by step: ",,," becomes
    // ",," and then ",".
    for (size_t at = text.find(",,"); at != std::string::npos; at = text.find(",,", at)) {
        text.replace(at, 2, ",");
    }
    result.text = std::move(text);
    return result;
}

UsedNotice ParseHistoryUseLine(std::string_view line) {
    std::string text(line);
    // Each ASCII colon becomes the three-byte full-width one, so the skip below sees the same
    // three characters for either form.
    for (size_t at = text.find(':'); at != std::string::npos; at = text.find(':', at))
        text.replace(at, 1, "：");
    UsedNotice used;
    // Any other prefix leaves type empty, but the first three characters are still skipped.
    if (text.starts_with("货源")) used.type = ComposerType::Cargo;
    if (text.starts_with("散货")) used.type = ComposerType::Bulk;
    // Two characters and the colon: skip three UTF-8 characters.
    size_t at = 0;
    // Each step moves past one lead byte and its continuation bytes. Example: "货源：abc" stops at
    // byte 9, where "abc" begins.
    for (int chars = 0; chars < 3 && at < text.size(); ++chars) {
        ++at;
        while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
    }
    used.content = text.substr(at);
    return used;
}

}  // namespace velkor
