#pragma once
// The INI text of the settings file as a document: sections of key/value lines, with every
// other line (comments, blanks, garbage) kept so that a rewrite changes only what it must.
// Matching of section and key names ignores ASCII case, as the platform's INI functions do.

#include <string>
#include <string_view>
#include <vector>

namespace velkor {

struct IniLine {
    bool isPair = false;
    std::string key;    // trimmed; pairs only
    std::string value;  // trimmed; pairs only
    std::string raw;    // the line as it was; other lines only
    bool operator==(const IniLine&) const = default;
};

struct IniSection {
    bool hasHeader = true;  // false only for the lines before the first header
    std::string name;
    std::vector<IniLine> lines;
    bool operator==(const IniSection&) const = default;
};

struct IniDocument {
    std::vector<IniSection> sections;
    bool operator==(const IniDocument&) const = default;
};

// Parses UTF-8 text (line ends "\n" or "\r\n"). Never fails: a line that is neither a
// "[section]" header nor "key=value" is kept as it is.
IniDocument ParseIni(std::string_view text);

// The document as text, one "\n" after every line.
std::string SerializeIni(const IniDocument& doc);

// The bytes of the settings file as UTF-8 text: GBK, unless a UTF-8 byte-order mark says
// the file is UTF-8 (someone edited it by hand).
std::string DecodeSettingsText(std::string_view bytes);

bool EqualsIgnoreCase(std::string_view a, std::string_view b);

// First section of that name, or null.
const IniSection* FindSection(const IniDocument& doc, std::string_view name);
// Value of the first pair with that key in the first section of that name, or null.
const std::string* FindValue(const IniDocument& doc, std::string_view section,
                             std::string_view key);

// Sets the key's value: the first pair with that key is changed in place; a new key goes
// after the section's last pair; a new section goes at the end.
void SetValue(IniDocument& doc, std::string_view section, std::string_view key,
              std::string_view value);
// Removes every section of that name; true when there was one.
bool RemoveSection(IniDocument& doc, std::string_view name);

}  // namespace velkor
