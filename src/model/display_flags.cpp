#include "model/display_flags.h"

namespace velkor {

DisplayFlags LoginDisplayFlags(const DisplayKeys& keys, bool contactsLocked) {
    DisplayFlags f;
    f.contactHidden = contactsLocked;
    f.showType |= keys.type;
    f.showTel |= keys.tel;
    f.showQQ |= keys.qq;
    f.showCode |= keys.code;
    f.showTel2 |= keys.tel2;
    if (f.contactHidden) f.showTel = f.showQQ = f.showTel2 = false;
    SettleContactHidden(f);
    return f;
}

void SettleContactHidden(DisplayFlags& f) {
    if (!f.showTel && !f.showQQ && !f.showTel2) f.contactHidden = true;
}

bool ContactDisplayLocked(const SettingsStore& settings) {
    return settings.ReadFlag(settings::kSetting, settings::kPwd);
}

DisplayFlags LoadDisplayFlags(const SettingsStore& settings, bool guest) {
    auto on = [&](const char* key) { return settings.ReadFlag(settings::kSetting, key); };
    DisplayKeys keys;
    keys.type = on(settings::kInfoType);
    keys.tel = on(settings::kInfoTel);
    keys.qq = on(settings::kInfoQQ);
    keys.code = on(settings::kInfoCode);
    keys.tel2 = on(settings::kInfoTel2);
    return LoginDisplayFlags(keys, guest || ContactDisplayLocked(settings));
}

}  // namespace velkor
