#pragma once
// Software update: ask the server for the newest version, fetch the new client next to the
// executable as "<name>.CRS" together with its signature ("<address>.sig"), accept it only
// when the signature verifies against the built-in key and the new file starts and reports a
// newer version, then hand over to the installed updater (automatic check during login) or
// end and let the next start finish the job (manual check from the menu). Nothing fetched is
// ever run before its signature has been checked; the updater itself is never fetched.

#include <optional>
#include <string>
#include <string_view>

#include "app/update_signature.h"
#include "net/transport.h"
#include "wire/protocol.h"

namespace velkor {

// True when offered is newer than current, comparing only the first two dotted numbers.
bool IsVersionNewer(std::string_view current, std::string_view offered);

namespace update_text {
inline constexpr std::string_view kUpdating = "正在升级,请稍候...";
inline constexpr std::string_view kUpdaterStarting = "升级成功,正在加载!";
inline constexpr std::string_view kUpToDate = "您所使用的已经是最新版本，不需要更新！";
inline constexpr std::string_view kNewVersion = "程序检测到新版本,点击＂确定＂进行升级";
inline constexpr std::string_view kRestartNeeded = "升级成功,需要重新加载!";
// A fetched client that is not accepted; the current version goes on.
inline constexpr std::string_view kBadSignature = "新版本未通过签名校验,已丢弃,继续使用当前版本。";
inline constexpr std::string_view kDoesNotStart = "新版本无法启动,已丢弃,继续使用当前版本。";
}  // namespace update_text

inline constexpr std::string_view kAutoVersionPath = "/vexor/client/UpdateVersion.asp?action=Auto";
inline constexpr std::string_view kHandVersionPath = "/vexor/client/UpdateVersion.asp?action=Hand";
inline constexpr int kManualEndPauseMs = 1000;

struct VersionOffer {
    std::string version;
    std::string address;  // full URL of the new client
};

// "anything#version#address#anything"; a missing "#" leaves the field it should end empty.
VersionOffer ParseVersionReply(std::string_view reply);

// The version in what "velkor --version" printed: the last word of its first line, digits
// and dots only; nullopt when there is none.
std::optional<std::string> ReportedVersion(std::string_view output);

struct UpdateConfig {
    std::string ownVersion;     // "1.5.0.1"
    std::string host;           // the current host
    std::string newClientFile;  // programDir + base name + ".CRS"
    std::string updaterFile;    // the updater installed next to the client
    UpdateKey key{};            // the key updates must be signed with
};

// What the sequences do outside themselves; the UI supplies it, tests record it.
class UpdateSteps {
  public:
    virtual ~UpdateSteps() = default;
    // 0 on success, -1 on failure; never leaves a partial file at path.
    virtual int Download(const std::string& url, const std::string& path) = 0;
    virtual void RemoveFile(const std::string& path) = 0;
    virtual void SetCaption(std::string_view caption) = 0;  // the login dialog's caption
    virtual void ShowNotice(std::string_view text) = 0;
    virtual void SleepMs(int ms) = 0;
    // Makes the (verified) file executable and runs it with "--version"; its standard output
    // when it ended by itself with code 0 in time, else nullopt.
    virtual std::optional<std::string> RunForVersion(const std::string& file) = 0;
    // Starts the updater detached; false when it could not be started.
    virtual bool StartUpdater(const std::string& updaterFile) = 0;
};

enum class UpdateResult {
    NoUpdate,        // no usable answer, or nothing newer
    Failed,          // a download failed or the new client was refused; the session goes on
    UpdaterStarted,  // automatic: the updater runs, the client must end now (exit code 0)
    RestartNeeded,   // manual: the new client is in place, the client must end now
};

UpdateResult CheckUpdateAuto(Transport& transport, UpdateSteps& steps, const UpdateConfig& config);
// Does nothing unless a member is logged in.
UpdateResult CheckUpdateManual(Transport& transport, UpdateSteps& steps, const UpdateConfig& config,
                               bool loggedIn);

}  // namespace velkor
