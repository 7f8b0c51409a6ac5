#pragma once

#include "settings/SettingKey.h"

#include <QString>

namespace velmora::packages::keys {

// The RubyGems service the gem metadata comes from; tests point it at a loopback server.
inline const settings::SettingKey<QString> rubyGemsUrl{QStringLiteral("packages_rubyGemsURL"),
                                                        QStringLiteral("https://rubygems.org"), std::nullopt};
// Milliseconds between two metadata requests of the loop over the whole list, and of the loop
// over the outdated gems.
inline const settings::SettingKey<int> gemListPause{QStringLiteral("packages_gemMetadataPauseMs"), 200,
                                                    std::nullopt};
inline const settings::SettingKey<int> outdatedGemsPause{QStringLiteral("packages_outdatedMetadataPauseMs"), 100,
                                                         std::nullopt};

} // namespace velmora::packages::keys
