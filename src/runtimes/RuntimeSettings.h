#pragma once

#include "settings/SettingKey.h"

#include <QString>

namespace velmora::runtimes {

// Every outside address of runtime installation, and the web interface's key, is a setting so a
// test (or a mirror) can point it elsewhere. Downloaded code is still checked against the SHA-256
// pinned in RuntimeArchives.h, whatever address it came from.
namespace keys {
inline const settings::SettingKey<QString> apiBaseUrl{
    QStringLiteral("runtimes_apiBaseURL"), QStringLiteral("https://velmora.app/api/v1"), std::nullopt};
// Provisioned with the build; sent unchanged in "X-API-Key" and never written to a log.
inline const settings::SettingKey<QString> apiKey{QStringLiteral("runtimes_apiKey"), QString(), std::nullopt};
inline const settings::SettingKey<QString> rubyInstallArchiveUrl{
    QStringLiteral("runtimes_rubyInstallArchiveURL"),
    QStringLiteral("https://github.com/postmodern/ruby-install/releases/download/v0.10.2/ruby-install-0.10.2.tar.gz"),
    std::nullopt};
inline const settings::SettingKey<QString> nvmArchiveUrl{
    QStringLiteral("runtimes_nvmArchiveURL"),
    QStringLiteral("https://github.com/nvm-sh/nvm/archive/refs/tags/v0.40.3.tar.gz"), std::nullopt};
inline const settings::SettingKey<QString> nodeMirror{
    QStringLiteral("runtimes_nodeMirror"), QStringLiteral("https://nodejs.org/dist"), std::nullopt};
inline const settings::SettingKey<QString> iojsMirror{QStringLiteral("runtimes_iojsMirror"),
                                                      QStringLiteral("https://iojs.org/dist"), std::nullopt};
inline const settings::SettingKey<QString> rubyBuildsUrl{
    QStringLiteral("runtimes_rubyBuildsURL"), QStringLiteral("https://cache.ruby-lang.org/pub/ruby/"),
    std::nullopt};
inline const settings::SettingKey<QString> homebrewPage{QStringLiteral("runtimes_packageManagerPage"),
                                                        QStringLiteral("https://brew.sh"), std::nullopt};
} // namespace keys

} // namespace velmora::runtimes
