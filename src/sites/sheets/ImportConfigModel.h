#pragma once

#include "settings/VelmoraConfigManager.h"

#include <QString>

namespace velmora::sites::sheets {

// The example velmora.yml the import sheet shows.
QString importExampleText();

// The import sheet's alert text for an import that came back with a result.
QString importResultMessage(const VelmoraConfigManager::Outcome& outcome);

} // namespace velmora::sites::sheets
