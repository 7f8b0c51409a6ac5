/*
 * Opens a file or folder panel and passes the chosen path to the configuration manager, whose
 * outcome goes to the caller's completion. The manager is captured by reference, so it must still
 * exist when the panel answers.
 */
#include "settings/views/ConfigImportPanels.h"

#include "ui/Dialogs.h"

namespace velmora {

namespace {
// Adapts the caller's completion to the manager's type. The outcome is wrapped in an optional that
// holds a value, which tells it apart from a cancelled panel.
VelmoraConfigManager::Completion forward(ImportCompletion completion) {
    return [completion = std::move(completion)](const VelmoraConfigManager::Outcome& outcome) {
        completion(outcome);
    };
}
} // namespace

void importConfiguration(QWidget* parent, VelmoraConfigManager& manager, ImportCompletion completion) {
    ui::FileDialog::openFile(parent, QStringLiteral("Import Velmora Configuration"), {},
                             QStringLiteral("Velmora configuration (*.yml)"),
                             [&manager, completion = std::move(completion)](const QString& path) {
                                 // An empty path means cancelled: the completion is still called,
                                 // and the manager is not.
                                 if (path.isEmpty())
                                     return completion(std::nullopt);
                                 manager.loadConfiguration(path, forward(completion));
                             });
}

void importProject(QWidget* parent, VelmoraConfigManager& manager, ImportCompletion completion) {
    ui::FileDialog::openFolder(
        parent, QStringLiteral("Import Project with Velmora Configuration"), {},
        [&manager, completion = std::move(completion)](const QString& folder) {
            if (folder.isEmpty())
                return completion(std::nullopt);
            manager.importProject(folder, forward(completion));
        },
        QStringLiteral("Select"));
}

} // namespace velmora
