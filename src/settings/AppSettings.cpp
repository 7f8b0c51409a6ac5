/*
 * Expands the settings table into the bulk operations on the settings, so a new table row joins
 * the reset and the key list without an edit here.
 */
#include "settings/AppSettings.h"

#include "platform/UserDefaults.h"

namespace velmora {

AppSettings::AppSettings(UserDefaults& defaults, QObject* parent)
    : QObject(parent)
    , m_defaults(defaults) {}

// The defaults 3000 and 3999 pass; equal bounds fail, and so does a start of 1024.
bool AppSettings::isValidPortRange() const {
    const int start = portRangeStart();
    const int end = portRangeEnd();
    return start < end && start >= 1025 && end <= 65535;
}

// Goes through the setters, so each value that changes sends its own signal while later rows still
// hold their old values.
void AppSettings::resetToDefaults() {
#define VELMORA_X(T, name, Name, def, reset)                                                                 \
    if (appkeys::name.resetValue)                                                                            \
        set##Name(*appkeys::name.resetValue);
    VELMORA_APP_SETTINGS(VELMORA_X)
#undef VELMORA_X
}

QStringList AppSettings::keys() {
    QStringList result;
#define VELMORA_X(T, name, Name, def, reset) result.append(appkeys::name.key);
    VELMORA_APP_SETTINGS(VELMORA_X)
#undef VELMORA_X
    return result;
}

} // namespace velmora
