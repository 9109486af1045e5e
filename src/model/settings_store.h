#pragma once
// SettingsStore: the INI file "Cfg.dat" (GBK on disk, UTF-8 here). Keeps no copy in memory:
// every read asks the file, every write replaces the file atomically (mode 0600: it holds
// the remembered password). Safe to use from many threads.

#include <cstddef>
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

inline constexpr const char* kFileName = "Cfg.dat";

// Colours are stored as blue * 65536 + green * 256 + red.
constexpr long Rgb(int r, int g, int b) { return b * 65536L + g * 256L + r; }

// Defaults where a key is missing (or, for colours, empty).
inline constexpr long kBoardBackColor = Rgb(231, 247, 255);   // board and search results
inline constexpr long kDialogBackColor = Rgb(240, 255, 255);  // settings dialog preview
inline constexpr long kDefaultFontColor = 0;
inline constexpr int kRowFontSize = 16;
inline constexpr int kBoardFontSize = 20;  // the board's and the resend manager's other uses
inline constexpr int kDialogFontSize = 15;
inline constexpr int kMinFontSize = 12;
inline constexpr int kMaxFontSize = 40;
inline constexpr const char* kDefaultFontType = "宋体";

// A single value is read into 260 bytes (259 and the terminator); a whole section into
// 65536.
inline constexpr size_t kValueBytes = 259;
inline constexpr size_t kSectionBytes = 65536;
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
    // Creates the file, section or key as needed. False when the file cannot be written, or
    // when a name or value could not be stored as one line (line breaks, "=" in a key, "]"
    // in a section name); the file is then unchanged.
    bool Write(std::string_view section, std::string_view key, std::string_view value);
    bool WriteSetting(std::string_view key, std::string_view value);
    // Key/value pairs of a section in file order, within the 65536-byte section buffer.
    std::vector<std::pair<std::string, std::string>> ReadSection(std::string_view section) const;
    bool DeleteSection(std::string_view section);
    // Every line of a section in file order, as the platform lists them: "key=value" for a
    // pair, the trimmed text of any other line but blanks and ";" comments; within the
    // 65536-byte buffer.
    std::vector<std::string> ReadSectionLines(std::string_view section) const;
    // The section becomes exactly these pairs, in this order, in one replacement of the
    // file: a reader never sees it half written. False (file unchanged) as for Write.
    bool ReplaceSection(std::string_view section,
                        const std::vector<std::pair<std::string, std::string>>& pairs);

    // Typed readers over Read.
    // Decimal number read like atoi; fallback when the key is missing.
    int ReadNumber(std::string_view section, std::string_view key, int fallback) const;
    // A colour of the "Setting" section: fallback when missing or empty, else atol.
    long ReadColor(std::string_view key, long fallback) const;
    // "autologinZorvan": anything but empty and "0" is on.
    bool AutoLoginOn() const;
    // Flips a flag of the "Setting" section ("0" <-> "1", missing counts as "0"); any other
    // value is written back unchanged. Returns the value now stored.
    std::string ToggleSetting(std::string_view key);

  private:
    std::string path_;
};

}  // namespace velkor
