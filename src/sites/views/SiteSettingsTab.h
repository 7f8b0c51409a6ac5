#pragma once

#include "ui/Theme.h"
#include "sites/views/SiteScreenServices.h"
#include "sites/views/SiteSettingsForm.h"
#include "platform/JobTracker.h"

#include <QWidget>

#include <memory>

namespace velmora {
struct StoreError;
}

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

namespace velmora::sites::views {

// The card that holds the site's domain aliases screen; a placeholder until that screen joins.
QWidget* makeAliasesCard(ProjectSite& site, const SiteScreenServices& services, QWidget* parent);

// A site's Settings tab: the deployment type, the Hatchbox credentials with a check against the
// service, and a custom web-server snippet with its own check and examples, beside the domain
// aliases. Edits stay in the tab until Save Changes writes them into the site and saves the store;
// Discard puts the site's values back. A save that the store refuses leaves the site as it was and
// keeps the edits, with the reason, on screen.
class SiteSettingsTab : public QWidget {
    Q_OBJECT
public:
    SiteSettingsTab(ProjectSite& site, const SiteScreenServices& services, QWidget* parent = nullptr);
    ~SiteSettingsTab() override;

    const SiteSettingsDraft& draft() const { return m_draft; }
    bool hasUnsavedChanges() const { return m_unsaved; }
    QString hatchboxMessage() const { return m_hatchboxMessage; }
    QString caddyMessage() const { return m_caddyMessage; }
    bool isValidatingHatchbox() const { return m_validatingHatchbox; }
    bool isValidatingCaddy() const { return m_validatingCaddy; }
    // The site's tokens are being read from the secure store; their fields wait meanwhile.
    bool isLoadingTokens() const;
    bool isSaving() const { return m_saving; }

    void refreshFromSite();
    void insertExample(const QString& snippet);
    void validateHatchboxConfiguration();
    void validateCaddyConfiguration();
    void discardChanges();
    void saveChanges();

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Building (SiteSettingsCards.cpp).
    QWidget* buildDeploymentCard();
    QWidget* buildHatchboxCard();
    QWidget* buildUnsavedBar();
    QWidget* buildCaddyCard();
    QWidget* cardFrame(const QString& symbol, ui::NamedColor color, const QString& title,
                       const QString& subtitle, QVBoxLayout** body, QCheckBox* toggle = nullptr);
    QLineEdit* addField(QVBoxLayout* column, const QString& label, const QString& placeholder,
                        const QString& help, bool secret);

    void markDeploymentChanged();
    void markCaddyConfigChanged();
    void customCaddyToggled(bool on);
    void showDraft();  // the draft into the editors, not counted as an edit
    void updateView(); // visibility, enabling and messages from the state
    void commitDraft(const SiteSettingsDraft& draft); // into the site and the store
    void reloadAfterSave(bool wasCustom);
    void loadTokens();
    void finishSave(const SiteSettingsBackup& before, const Result<void, StoreError>& saved,
                    const SiteSettingsDraft& draft, bool wasCustom);

    ProjectSite& m_site;
    const SiteScreenServices& m_services;
    SiteSettingsDraft m_draft;
    bool m_unsaved = false;
    bool m_validatingHatchbox = false;
    QString m_hatchboxMessage;
    bool m_validatingCaddy = false;
    QString m_caddyMessage;
    QString m_saveError;
    bool m_saving = false;
    JobTracker m_tokenLoads; // a newer load or a typed token overtakes a load under way
    bool m_showing = false;                 // writing the draft into the editors
    std::unique_ptr<ProjectSite> m_scratch; // the record the Validate check runs on
    std::unique_ptr<ProjectSite> m_saveScratch; // the record the check before a save runs on
    bool m_checkingSave = false;                // a save waits for its snippet check

    QButtonGroup* m_deployment = nullptr;
    QWidget* m_hatchboxCard = nullptr;
    QLineEdit* m_appId = nullptr;
    QLineEdit* m_accountId = nullptr;
    QLineEdit* m_deployToken = nullptr;
    QLineEdit* m_bearerToken = nullptr;
    QPushButton* m_validateHatchbox = nullptr;
    QWidget* m_hatchboxBusy = nullptr;
    QWidget* m_hatchboxMessageRow = nullptr;
    QLabel* m_hatchboxIcon = nullptr;
    QLabel* m_hatchboxText = nullptr;
    QWidget* m_unsavedBar = nullptr;
    QLabel* m_saveErrorLabel = nullptr;
    QPushButton* m_saveButton = nullptr;
    QCheckBox* m_enableCaddy = nullptr;
    QWidget* m_caddyBody = nullptr;
    QPlainTextEdit* m_editor = nullptr;
    QPushButton* m_validateCaddy = nullptr;
    QWidget* m_caddyBusy = nullptr;
    QLabel* m_caddyText = nullptr;
};

} // namespace velmora::sites::views
