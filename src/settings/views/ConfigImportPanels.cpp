#include "settings/views/ConfigImportPanels.h"

#include "settings/views/FileDialogs.h"

namespace velmora {

namespace {
VelmoraConfigManager::Completion forward(ImportCompletion completion) {
    return [completion = std::move(completion)](const VelmoraConfigManager::Outcome& outcome) {
        completion(outcome);
    };
}
} // namespace

void importConfiguration(QWidget* parent, FileDialogs& dialogs, VelmoraConfigManager& manager,
                         ImportCompletion completion) {
    dialogs.chooseFile(parent, QStringLiteral("Import Velmora Configuration"),
                       QStringLiteral("Velmora configuration (*.yml)"),
                       [&manager, completion = std::move(completion)](const std::optional<QString>& path) {
                           if (!path)
                               return completion(std::nullopt);
                           manager.loadConfiguration(*path, forward(completion));
                       });
}

void importProject(QWidget* parent, FileDialogs& dialogs, VelmoraConfigManager& manager,
                   ImportCompletion completion) {
    dialogs.chooseFolder(
        parent, QStringLiteral("Import Project with Velmora Configuration"), QStringLiteral("Select"),
        [&manager, completion = std::move(completion)](const std::optional<QString>& folder) {
            if (!folder)
                return completion(std::nullopt);
            manager.importProject(*folder, forward(completion));
        });
}

} // namespace velmora
