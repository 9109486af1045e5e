#pragma once
// The INI text of the settings file as a document of byte lines: sections of key/value lines,
// with every line kept exactly as it was read (its bytes, blanks and "\r"), so that a rewrite
// changes only the line of the key it sets and no byte of any other. Names and values stay in
// the file's own encoding; the settings store converts at its boundary. Matching of section
// and key names ignores ASCII case, as the platform's INI functions do.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velkor {

struct IniLine {
    std::string raw;  // the line as in the file, without its "\n" (a "\r" before it stays)
    bool isPair = false;
    std::string key;    // trimmed; pairs only
    std::string value;  // trimmed; pairs only
    bool operator==(const IniLine&) const = default;
};

struct IniSection {
    bool hasHeader = true;  // false only for the lines before the first header
    std::string name;
    std::string headerRaw;  // the header line as in the file
    std::vector<IniLine> lines;
    bool operator==(const IniSection&) const = default;
};

struct IniDocument {
    std::string bom;  // a UTF-8 byte-order mark the file began with
    std::vector<IniSection> sections;
    bool finalNewline = true;  // whether the last line ended with "\n"
    bool operator==(const IniDocument&) const = default;
};

// Parses the bytes of the file (line ends "\n" or "\r\n"). Never fails: a line that is
// neither a "[section]" header nor "key=value" is kept as it is.
IniDocument ParseIni(std::string_view bytes);

// The document as bytes: for a document that was only parsed, exactly the bytes it came from.
std::string SerializeIni(const IniDocument& doc);

// True when the file's bytes are UTF-8 with a byte-order mark (someone edited it by hand);
// otherwise the file is GBK.
bool IsUtf8SettingsText(std::string_view bytes);

// The bytes of the settings file as UTF-8 text (GBK unless IsUtf8SettingsText).
std::string DecodeSettingsText(std::string_view bytes);

bool EqualsIgnoreCase(std::string_view a, std::string_view b);

// First section of that name, or null.
const IniSection* FindSection(const IniDocument& doc, std::string_view name);
// Value of the first pair with that key in the first section of that name, or null.
const std::string* FindValue(const IniDocument& doc, std::string_view section,
                             std::string_view key);

// Sets the key's value: the first pair with that key is rewritten in place (the one line
// changes); a new key goes after the section's last pair; a new section goes at the end.
void SetValue(IniDocument& doc, std::string_view section, std::string_view key,
              std::string_view value);
// Adds a section of these pairs, in this order, at the end.
void AppendSection(IniDocument& doc, std::string_view name,
                   const std::vector<std::pair<std::string, std::string>>& pairs);
// Removes every section of that name; true when there was one.
bool RemoveSection(IniDocument& doc, std::string_view name);

}  // namespace velkor
