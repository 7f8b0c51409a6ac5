#pragma once

#include <QString>

// The words of the interface that name the operating system's own parts (its file manager, its
// certificate store, the folder for application data). They are decided here, once, so that a
// build for macOS keeps the macOS words and a Linux build says what a Linux desktop has.
namespace velmora::words {

#ifdef Q_OS_MACOS
inline constexpr bool kMacOS = true;
#else
inline constexpr bool kMacOS = false;
#endif

// The name of the platform, as in the User-Agent: "macOS" or "Linux".
inline QString platformName() {
    return kMacOS ? QStringLiteral("macOS") : QStringLiteral("Linux");
}

// A button or menu item that opens the file manager on a folder. On macOS each screen has its own
// wording ("Open in Finder", "View in Finder"); elsewhere they all read "Show in Folder".
inline QString revealInFileManager(const QString& macOSWords) {
    return kMacOS ? macOSWords : QStringLiteral("Show in Folder");
}

// Where a local certificate is trusted for every program, and the user's own fallback.
inline QString systemCertificateStore() {
    return kMacOS ? QStringLiteral("macOS System Keychain") : QStringLiteral("system certificate store");
}
inline QString userCertificateStore() {
    return kMacOS ? QStringLiteral("User Keychain") : QStringLiteral("user's NSS certificate database");
}
// Who trusts the certificate once it is in the system store: "macOS", or "the system".
inline QString certificateTruster() {
    return kMacOS ? QStringLiteral("macOS") : QStringLiteral("the system");
}

// The folder of the application's own tools and data, as a person reads it.
inline QString applicationDataFolder() {
    return kMacOS ? QStringLiteral("Application Support") : QStringLiteral("~/.velmora");
}

} // namespace velmora::words
