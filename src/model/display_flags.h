#pragma once
// Which parts of a notice the board shows: the display keys of the settings file and the
// contact lock, settled once at login and changed by the settings dialog.

#include "model/settings_store.h"

namespace velkor {

// Display switches of the main window.
struct DisplayFlags {
    bool showType = false;  // INFOTYPEZorvan
    bool showTel = true;    // INFOTELZorvan
    bool showQQ = false;    // INFOQQZorvan
    bool showCode = false;  // INFOCODEZorvan
    bool showTel2 = true;   // INFOTEL2Zorvan (company and contact)
    bool contactHidden = false;
};

// The display keys that read "1" at login.
struct DisplayKeys {
    bool type = false, tel = false, qq = false, code = false, tel2 = false;
};

// Flags after login: a key that reads "1" switches its flag on, nothing switches one off.
// `contactsLocked` (guest, or pwdZorvan "1") hides contacts and switches the three contact
// flags off; with all three off, contacts count as hidden.
DisplayFlags LoginDisplayFlags(const DisplayKeys& keys, bool contactsLocked);
// After the settings dialog: with none of telephone, QQ and second contact on, contacts count
// as hidden.
void SettleContactHidden(DisplayFlags& flags);

// The flags after login: keys that read "1" switch a flag on (never off); hidden contacts
// (guest or the "pwdZorvan" lock) switch telephone, QQ and company off.
DisplayFlags LoadDisplayFlags(const SettingsStore& settings, bool guest);

// Whether the contact-display lock "pwdZorvan" is on.
bool ContactDisplayLocked(const SettingsStore& settings);

}  // namespace velkor
