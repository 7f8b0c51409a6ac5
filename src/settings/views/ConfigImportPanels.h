#pragma once

#include "settings/VelmoraConfigManager.h"

#include <functional>
#include <optional>

class QWidget;

namespace velmora {


// The panels of the velmora.yml import. The completion gets no outcome when the panel was
// cancelled, else the new site or the error; it is called exactly once, on the main thread.
using ImportCompletion = std::function<void(const std::optional<VelmoraConfigManager::Outcome>&)>;

// "Import Velmora Configuration": the user picks the file itself.
void importConfiguration(QWidget* parent, VelmoraConfigManager& manager,
                         ImportCompletion completion);
// "Import Project with Velmora Configuration": the user picks the project folder.
void importProject(QWidget* parent, VelmoraConfigManager& manager,
                   ImportCompletion completion);

} // namespace velmora
