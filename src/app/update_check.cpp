#include "app/update_check.h"

#include "wire/c_number.h"

namespace velkor {
namespace {

void VersionParts(std::string_view text, int& major, int& minor) {
    size_t first = text.find('.');
    major = CAtoi(text.substr(0, first));
    minor = 0;
    if (first == std::string_view::npos) return;
    size_t second = text.find('.', first + 1);
    // Without a second dot the minor number counts as empty, i.e. 0.
    if (second != std::string_view::npos) minor = CAtoi(text.substr(first + 1, second - first - 1));
}

std::optional<VersionOffer> AskServer(Transport& transport, const UpdateConfig& config,
                                      std::string_view path) {
    std::string reply = transport.Request("GET", config.host, path);
    if (reply == kErrorReply) return std::nullopt;
    return ParseVersionReply(reply);
}

// Only web addresses are fetched: a reply must not make the client copy a local file or
// talk another protocol.
bool IsWebAddress(std::string_view url) {
    return url.starts_with("http://") || url.starts_with("https://");
}

// Fetches the new client and its signature and accepts the client only when the signature
// holds and the file then starts and reports a newer version. True with the new client file
// in place; otherwise nothing fetched is left, and a refusal has been shown.
bool FetchVerified(UpdateSteps& steps, const UpdateConfig& config, const std::string& address) {
    const std::string& file = config.newClientFile;
    const std::string sigFile = file + std::string(script::kSignatureSuffix);
    if (!IsWebAddress(address)) return false;
    if (steps.Download(address, file) != 0) return false;  // nothing fetched: no word of it
    // A missing signature is refused like a wrong one.
    bool signedByUs =
        steps.Download(address + std::string(script::kSignatureSuffix), sigFile) == 0 &&
        VerifyUpdateSignature(config.key, file, sigFile);
    steps.RemoveFile(sigFile);
    if (!signedByUs) {
        steps.RemoveFile(file);
        steps.ShowNotice(update_text::kBadSignature);
        return false;
    }
    // An older signed release offered as new must not replace this one either.
    std::optional<std::string> output = steps.RunForVersion(file);
    std::optional<std::string> version = output ? ReportedVersion(*output) : std::nullopt;
    if (!version || !IsVersionNewer(config.ownVersion, *version)) {
        steps.RemoveFile(file);
        steps.ShowNotice(update_text::kDoesNotStart);
        return false;
    }
    return true;
}

}  // namespace

VersionOffer ParseVersionReply(std::string_view reply) {
    // Field k lies between the k-th and the (k+1)-th "#"; without its closing "#" it is empty.
    auto field = [reply](int k) -> std::string {
        size_t open = std::string_view::npos, from = 0;
        for (int i = 0; i < k; ++i) {
            open = reply.find('#', from);
            if (open == std::string_view::npos) return {};
            from = open + 1;
        }
        size_t close = reply.find('#', open + 1);
        if (close == std::string_view::npos) return {};
        return std::string(reply.substr(open + 1, close - open - 1));
    };
    return {field(1), field(2)};
}

std::optional<std::string> ReportedVersion(std::string_view output) {
    std::string_view line = output.substr(0, output.find('\n'));
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
        line.remove_suffix(1);
    size_t space = line.find_last_of(" \t");
    std::string_view word = space == std::string_view::npos ? line : line.substr(space + 1);
    if (word.empty() || word.front() == '.') return std::nullopt;
    for (char c : word) {
        if (c != '.' && (c < '0' || c > '9')) return std::nullopt;
    }
    return std::string(word);
}

UpdateResult CheckUpdateAuto(Transport& transport, UpdateSteps& steps, const UpdateConfig& config) {
    auto offer = AskServer(transport, config, kAutoVersionPath);
    if (!offer || !IsVersionNewer(config.ownVersion, offer->version)) return UpdateResult::NoUpdate;
    steps.SetCaption(update_text::kUpdating);
    if (!FetchVerified(steps, config, offer->address)) return UpdateResult::Failed;
    steps.SetCaption(update_text::kUpdaterStarting);
    if (!steps.StartUpdater(config.updaterFile)) {
        // Ending the client with no updater running would leave nobody to finish the job.
        steps.RemoveFile(config.newClientFile);
        return UpdateResult::Failed;
    }
    return UpdateResult::UpdaterStarted;
}

UpdateResult CheckUpdateManual(Transport& transport, UpdateSteps& steps, const UpdateConfig& config,
                               bool loggedIn) {
    if (!loggedIn) return UpdateResult::NoUpdate;
    auto offer = AskServer(transport, config, kHandVersionPath);
    if (!offer) return UpdateResult::NoUpdate;
    if (!IsVersionNewer(config.ownVersion, offer->version)) {
        steps.ShowNotice(update_text::kUpToDate);
        return UpdateResult::NoUpdate;
    }
    steps.ShowNotice(update_text::kNewVersion);
    if (!FetchVerified(steps, config, offer->address)) return UpdateResult::Failed;
    steps.ShowNotice(update_text::kRestartNeeded);
    steps.SleepMs(kManualEndPauseMs);
    return UpdateResult::RestartNeeded;
}

bool IsVersionNewer(std::string_view current, std::string_view offered) {
    int curMajor = 0, curMinor = 0, offMajor = 0, offMinor = 0;
    VersionParts(current, curMajor, curMinor);
    VersionParts(offered, offMajor, offMinor);
    return offMajor > curMajor || (offMajor == curMajor && offMinor > curMinor);
}

}  // namespace velkor
