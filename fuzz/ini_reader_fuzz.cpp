// The settings file may hold anything (hand edits, a crash of another program, garbage):
// reading it must not crash, and writing back what was read must read back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "model/ini_document.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    for (const std::string& text : {velkor::DecodeSettingsText(bytes), std::string(bytes)}) {
        velkor::IniDocument doc = velkor::ParseIni(text);
        if (velkor::ParseIni(velkor::SerializeIni(doc)) != doc) std::abort();
        // Look up and change a name taken from the input itself. A later section of the
        // same name is shadowed by the first, so only first ones are checked.
        for (const auto& section : doc.sections) {
            if (velkor::FindSection(doc, section.name) != &section) continue;
            for (const auto& line : section.lines) {
                if (!line.isPair || !section.hasHeader) continue;
                const std::string* value = velkor::FindValue(doc, section.name, line.key);
                if (value == nullptr) std::abort();
                velkor::IniDocument copy = doc;
                velkor::SetValue(copy, section.name, line.key, "1");
                if (*velkor::FindValue(copy, section.name, line.key) != "1") std::abort();
                velkor::RemoveSection(copy, section.name);
                if (velkor::FindSection(copy, section.name) != nullptr) std::abort();
                break;
            }
        }
    }
    return 0;
}
