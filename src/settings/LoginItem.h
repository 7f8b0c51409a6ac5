#pragma once

#include "platform/HomePaths.h"
#include "platform/Result.h"

#include <QString>

namespace velmora {

// The application as a login item: an XDG autostart entry in ~/.config/autostart.
class LoginItem {
public:
    LoginItem(HomePaths home, QString executablePath);

    QString entryPath() const;
    bool isRegistered() const;

    Result<void, QString> registerItem();
    // An entry that is already absent counts as unregistered.
    Result<void, QString> unregisterItem();

    // The autostart entry for the program. The path is quoted and escaped for the Exec key.
    static QByteArray desktopEntry(const QString& executablePath);

private:
    HomePaths m_home;
    QString m_executablePath;
};

// The start-up step: registers when launchAtLogin is on, else unregisters, printing the outcome.
void registerLoginItem(LoginItem& item);
void unregisterLoginItem(LoginItem& item);
void applyLoginItemSetting(LoginItem& item, bool launchAtLogin);

} // namespace velmora
