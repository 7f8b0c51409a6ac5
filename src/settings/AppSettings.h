#pragma once

#include "settings/AppSettingsTable.h"
#include "settings/SettingKey.h"

#include <QObject>
#include <QStringList>

namespace velmora {

class UserDefaults;

// The keys of the application settings with their defaults, one constant per setting.
namespace appkeys {
#define VELMORA_X(T, name, Name, def, reset)                                                                 \
    inline const settings::SettingKey<T> name{QStringLiteral(#name), def, reset};
VELMORA_APP_SETTINGS(VELMORA_X)
#undef VELMORA_X
} // namespace appkeys

// The application-wide settings: 92 flags, numbers and texts, each stored on its own in the user
// defaults under its property name. Nothing is cached: every read goes to the store, and a key
// never written reads as its default. A setter stores at once and signals only when the value the
// setting reads as really changed.
class AppSettings : public QObject {
    Q_OBJECT
#define VELMORA_X(T, name, Name, def, reset) Q_PROPERTY(T name READ name WRITE set##Name NOTIFY name##Changed)
    VELMORA_APP_SETTINGS(VELMORA_X)
#undef VELMORA_X

public:
    explicit AppSettings(UserDefaults& defaults, QObject* parent = nullptr);

#define VELMORA_X(T, name, Name, def, reset)                                                                 \
    T name() const {                                                                                         \
        return settings::readSetting(m_defaults, appkeys::name);                                             \
    }                                                                                                        \
    void set##Name(const T& value) {                                                                         \
        if (settings::writeSetting(m_defaults, appkeys::name, value))                                        \
            emit name##Changed();                                                                            \
    }
    VELMORA_APP_SETTINGS(VELMORA_X)
#undef VELMORA_X

    // True when start < end, start >= 1025 and end <= 65535; each bound read at the call.
    bool isValidPortRange() const;
    // Writes the reset value of the general, port, Ruby, site, server, mail, hosts-file, logging and
    // appearance settings; Caddy, certificate, security, resource, developer and backup settings
    // keep what is stored.
    void resetToDefaults();

    // Every key, in declaration order.
    static QStringList keys();

signals:
#define VELMORA_X(T, name, Name, def, reset) void name##Changed();
    VELMORA_APP_SETTINGS(VELMORA_X)
#undef VELMORA_X

private:
    UserDefaults& m_defaults;
};

} // namespace velmora
