#pragma once

#include "settings/VelmoraConfigManager.h"

#include <QDialog>

#include <optional>

class QLabel;

namespace velmora {
}
class QPushButton;

namespace velmora::sites::sheets {

// Adds a site described by a velmora.yml: the user picks the file or a project folder holding one,
// the configuration manager reads, validates and creates the site, and an alert tells the outcome.
class ImportConfigSheet : public QDialog {
    Q_OBJECT
public:
    ImportConfigSheet(VelmoraConfigManager& configManager, QWidget* parent = nullptr);

    bool isImporting() const { return m_isImporting; }
    QPushButton* fileCard() const { return m_fileCard; }
    QPushButton* folderCard() const { return m_folderCard; }

private:
    enum class Source { File, Folder };
    QPushButton* makeCard(const QString& symbol, const QString& title, const QString& subtitle);
    QWidget* buildExample();
    void startImport(Source source);
    void handleImportResult(const VelmoraConfigManager::Outcome& outcome);
    void setImporting(bool on);

    VelmoraConfigManager& m_configManager;
    bool m_isImporting = false;
    std::optional<VelmoraConfigManager::Outcome> m_importResult;
    QPushButton* m_fileCard = nullptr;
    QPushButton* m_folderCard = nullptr;
    QWidget* m_progress = nullptr;
};

void openImportConfigSheet(VelmoraConfigManager& configManager, QWidget* parent);

} // namespace velmora::sites::sheets
