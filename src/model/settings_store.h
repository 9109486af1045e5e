#pragma once
// SettingsStore: the INI file "Cfg.dat" (GBK on disk, UTF-8 here). Keeps no copy in memory:
// every read asks the file, every write replaces the file atomically.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velkor {

namespace settings {
// Sections.
inline constexpr const char* kSystem = "System";
inline constexpr const char* kUserInfo = "UserInfo";
inline constexpr const char* kSetting = "Setting";
inline constexpr const char* kKeywords = "Keywords";
// Keys.
inline constexpr const char* kPName = "PName";
inline constexpr const char* kInitLoginUrl = "initloginurlZorvan";
inline constexpr const char* kUserName = "usernameZorvan";
inline constexpr const char* kPassword = "passwordZorvan";
inline constexpr const char* kNoPass = "nopassZorvan";
inline constexpr const char* kAutoLogin = "autologinZorvan";
inline constexpr const char* kBackColor = "BackColorZorvan";
inline constexpr const char* kFontColor = "FontColorZorvan";
inline constexpr const char* kFontSize = "FontSizeZorvan";
inline constexpr const char* kFontType = "FontTypeZorvan";
inline constexpr const char* kSound = "SoundZorvan";
inline constexpr const char* kSound2 = "Sound2Zorvan";
inline constexpr const char* kInfoType = "INFOTYPEZorvan";
inline constexpr const char* kInfoCode = "INFOCODEZorvan";
inline constexpr const char* kInfoTel = "INFOTELZorvan";
inline constexpr const char* kInfoQQ = "INFOQQZorvan";
inline constexpr const char* kInfoTel2 = "INFOTEL2Zorvan";
inline constexpr const char* kPwd = "pwdZorvan";
inline constexpr const char* kWelNum = "WelNumZorvan";
inline constexpr const char* kStrTel = "strTelZorvan";
inline constexpr const char* kStrSj = "strSjZorvan";
inline constexpr const char* kStrTel1 = "strTel1Zorvan";
inline constexpr const char* kStrSj1 = "strSj1Zorvan";
inline constexpr const char* kStrCompany = "strCompanyZorvan";
inline constexpr const char* kStrName1 = "strName1Zorvan";
}  // namespace settings

class SettingsStore {
public:
    explicit SettingsStore(std::string path);

    const std::string& Path() const { return path_; }

    // The value, or fallback when the key is missing; cut to 259 GBK bytes.
    std::string Read(std::string_view section, std::string_view key,
                     std::string_view fallback = "") const;
    // True when Read gives "1".
    bool ReadFlag(std::string_view section, std::string_view key) const;
    // Creates the file, section or key as needed. False when the file cannot be written.
    bool Write(std::string_view section, std::string_view key, std::string_view value);
    bool WriteSetting(std::string_view key, std::string_view value);
    // Key/value pairs of a section in file order, within the 65536-byte section buffer.
    std::vector<std::pair<std::string, std::string>> ReadSection(std::string_view section) const;
    bool DeleteSection(std::string_view section);

private:
    std::string path_;
};

}  // namespace velkor
