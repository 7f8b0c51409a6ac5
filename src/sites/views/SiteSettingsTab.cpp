/*
 * Edits one site's settings through a draft: values are copied from the site into m_draft, shown
 * in the editors, and go back to the site only when a save is committed. Every state change ends
 * in updateView, which first reads the four line edits back into the draft and then sets
 * visibility, enabling and messages from the member flags. Token loads, checks and saves answer
 * through callbacks that change those flags and call updateView again. A save runs as saveChanges,
 * an optional snippet check, commitDraft and finishSave, which reloads the web server if the
 * snippet matters.
 */
#include "sites/views/SiteSettingsTab.h"

#include "ui/Widgets.h"
#include "models/ModelContext.h"
#include "models/ProjectSite.h"
#include "platform/SystemLog.h"
#include "platform/TokenText.h"
#include "platform/views/SymbolIcons.h"
#include "process/ProcessResolution.h"
#include "sites/views/SiteOverviewCards.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QVBoxLayout>

namespace velmora::sites::views {

namespace {
QString boolText(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// A record of its own for a snippet check that never joins the store and so takes no port: the
// site's serving values with the edited snippet switched on.
std::unique_ptr<ProjectSite> snippetCheckRecord(const ProjectSite& site, const QString& snippet) {
    auto scratch = std::make_unique<ProjectSite>(site.name(), site.projectPath(), site.domain());
    scratch->setAliases(site.aliases());
    scratch->setHasSSL(site.hasSSL());
    scratch->setHttpPort(site.httpPort());
    scratch->setCustomCaddyConfig(snippet);
    // Switched on whatever the site has stored, so a snippet is checked even while the site itself
    // still has it off.
    scratch->setUseCustomCaddyConfig(true);
    return scratch;
}
} // namespace

SiteSettingsTab::SiteSettingsTab(ProjectSite& site, const SiteScreenServices& services, QWidget* parent)
    : QWidget(parent)
    , m_site(site)
    , m_services(services) {
    setObjectName(QStringLiteral("siteSettings"));
    setAccessibleName(QStringLiteral("Settings"));
    // The custom snippet may hold password hashes: its text is never logged.
    SystemLog::log(QStringLiteral("Initializing SiteDetailSettingsView for site: ") + site.name());
    SystemLog::log(QStringLiteral("Loading custom Caddy config enabled: ") +
                   boolText(site.useCustomCaddyConfig()));
    QScrollArea* scroll = addScrollArea(this);
    auto* content = new QWidget(scroll);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(20);
    column->addWidget(ui::makeLabel(QStringLiteral("Site Settings"), ui::TextStyle::Title2, content));
    column->addWidget(
        ui::makeLabel(QStringLiteral("Configure deployment and integration settings for ") + site.name(),
                      ui::TextStyle::Subheadline, content, true));
    column->addWidget(ui::makeDivider(content));
    column->addWidget(buildDeploymentCard());
    column->addWidget(buildHatchboxCard());
    column->addWidget(buildUnsavedBar());
    QVBoxLayout* aliasesBody = nullptr;
    column->addWidget(cardFrame(QStringLiteral("globe"), ui::NamedColor::Green,
                                QStringLiteral("Domain Aliases"),
                                QStringLiteral("Configure additional domains for this site"), &aliasesBody));
    aliasesBody->addWidget(makeAliasesCard(site, services, content));
    column->addWidget(buildCaddyCard());
    column->addStretch(1);
    // Handed over only once the layout is filled: QScrollArea needs the widget's layout in place
    // first, and it takes ownership of the widget.
    scroll->setWidget(content);
    // Comes after all the cards are built, because showDraft and updateView use the editor
    // pointers without testing them.
    m_draft = SiteSettingsDraft::from(m_site);
    showDraft();
    // A typed token wins over one that a load brings later.
    for (QLineEdit* token : {m_deployToken, m_bearerToken})
        connect(token, &QLineEdit::textEdited, this, [this] { m_tokenLoads.cancel(); });
    loadTokens();
}

SiteSettingsTab::~SiteSettingsTab() = default;

void SiteSettingsTab::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spontaneous shows come from the window system, such as restoring a minimised window. They
    // leave the draft alone; only a show from within the application, such as choosing the tab,
    // reads the site again.
    if (!event->spontaneous())
        refreshFromSite();
}

void SiteSettingsTab::refreshFromSite() {
    m_draft = SiteSettingsDraft::from(m_site);
    SystemLog::log(QStringLiteral("Refreshed settings view for site: ") + m_site.name());
    SystemLog::log(QStringLiteral("Custom Caddy config enabled: ") + boolText(m_draft.useCustomCaddyConfig));
    showDraft();
    loadTokens();
}

// The secure store may take many seconds: the token fields show that they are loading meanwhile
// and take the tokens when they come, unless a save has set them by then.
void SiteSettingsTab::loadTokens() {
    // The ticket tells this load apart from later ones. Typing in a token field cancels it, and
    // the callback then finds it stale and leaves the typed text in place.
    const JobTracker::Ticket load = m_tokenLoads.start();
    m_services.context.loadSecretsInBackground(m_site, this, [this, load](const Result<void, QString>&) {
        if (load.isStale() || m_saving)
            return updateView(); // a later load brings them, or the person has typed one
        // Only the two tokens are taken from the site here, so edits made to the other fields
        // while the load ran survive. The result is not looked at: after a failed load the fields
        // show whatever the site holds.
        m_draft.hatchboxDeployToken = m_site.hatchboxDeployToken();
        m_draft.hatchboxBearerToken = m_site.hatchboxBearerToken();
        // Both draft tokens are set before either field is written, and the flag marks these
        // writes as not being edits. An updateView between the two setText calls would read the
        // old bearer field back over the new token.
        m_showing = true;
        m_deployToken->setText(m_draft.hatchboxDeployToken);
        m_bearerToken->setText(m_draft.hatchboxBearerToken);
        m_showing = false;
        updateView();
    });
    // Runs at once, so the fields show the loading state without waiting for the callback.
    updateView();
}

bool SiteSettingsTab::isLoadingTokens() const {
    // Asks the context about the site rather than the tab's own ticket, so cancelling a ticket
    // does not end the loading state.
    return m_services.context.secretsLoading(m_site);
}

void SiteSettingsTab::showDraft() {
    m_showing = true;
    // An exclusive QButtonGroup refuses to uncheck its checked button, so exclusivity is lifted
    // while the segments are set and put back afterwards.
    m_deployment->setExclusive(false); // a stored type outside the three selects no segment
    for (QAbstractButton* segment : m_deployment->buttons())
        segment->setChecked(segment->property("value").toString() == m_draft.deploymentType);
    m_deployment->setExclusive(true);
    m_appId->setText(m_draft.hatchboxAppId);
    m_accountId->setText(m_draft.hatchboxAccountId);
    m_deployToken->setText(m_draft.hatchboxDeployToken);
    m_bearerToken->setText(m_draft.hatchboxBearerToken);
    // Written only when the text differs, since setPlainText resets the cursor and the undo
    // history even for equal text.
    if (m_editor->toPlainText() != m_draft.customCaddyConfig)
        m_editor->setPlainText(m_draft.customCaddyConfig);
    m_enableCaddy->setChecked(m_draft.useCustomCaddyConfig);
    m_showing = false;
    updateView();
}

// Field text wins over the draft for the ids and tokens: a new draft value must be written to its
// field before this runs, or it is overwritten here. The deployment type, snippet and snippet
// switch are not read back, so whoever changes those must set them in the draft.
void SiteSettingsTab::updateView() {
    m_draft.hatchboxAppId = m_appId->text();
    m_draft.hatchboxAccountId = m_accountId->text();
    m_draft.hatchboxDeployToken = m_deployToken->text();
    m_draft.hatchboxBearerToken = m_bearerToken->text();
    const bool loading = isLoadingTokens();
    for (QLineEdit* token : {m_deployToken, m_bearerToken}) {
        token->setEnabled(!loading);
        // The usual placeholder is kept in a property of the field, so it can come back after
        // "Loading…" has replaced it.
        token->setPlaceholderText(loading ? QStringLiteral("Loading…") : token->property("placeholder").toString());
        token->setAccessibleDescription(loading ? QStringLiteral("Loading") : QString());
    }
    if (m_saveButton) {
        // Matches the guard in saveChanges, which also turns a save away while tokens load or a
        // save runs.
        m_saveButton->setEnabled(!loading && !m_saving);
        m_saveButton->setAccessibleDescription(m_saving ? QStringLiteral("Saving") : QString());
    }
    m_hatchboxCard->setVisible(m_draft.deploymentType == QStringLiteral("hatchbox"));
    // A token with a line break in it is refused under the fields where it was typed.
    const QString tokenProblem = m_draft.tokenProblem();
    // A token problem covers the last check's message without clearing it, so that message can
    // show again once the token is put right.
    const QString hatchboxMessage = tokenProblem.isEmpty() ? m_hatchboxMessage : tokenProblem;
    m_validateHatchbox->setEnabled(m_draft.hatchboxComplete() && tokenProblem.isEmpty() && !m_validatingHatchbox);
    m_hatchboxBusy->setVisible(m_validatingHatchbox);
    m_hatchboxMessageRow->setVisible(!hatchboxMessage.isEmpty());
    m_hatchboxText->setText(hatchboxMessage);
    // The look follows the message text: a tick anywhere in it gives the green circle, anything
    // else the orange triangle. Rewording a success message without the tick would show it as a
    // warning.
    const bool good = hatchboxMessage.contains(QStringLiteral("✓"));
    m_hatchboxIcon->setPixmap(
        SymbolIcons::icon(good ? QStringLiteral("checkmark.circle.fill")
                               : QStringLiteral("exclamationmark.triangle.fill"),
                          ui::namedColor(good ? ui::NamedColor::Green : ui::NamedColor::Orange))
            .pixmap(14, 14));
    m_unsavedBar->setVisible(m_unsaved);
    m_saveErrorLabel->setVisible(!m_saveError.isEmpty());
    m_saveErrorLabel->setText(m_saveError);
    m_caddyBody->setVisible(m_draft.useCustomCaddyConfig);
    // A snippet of only blanks counts as empty, so there is nothing to validate.
    m_validateCaddy->setEnabled(!m_validatingCaddy && !m_draft.customCaddyConfig.trimmed().isEmpty());
    m_caddyBusy->setVisible(m_validatingCaddy);
    m_caddyText->setVisible(!m_caddyMessage.isEmpty());
    m_caddyText->setText(m_caddyMessage);
    const ui::NamedColor tone =
        m_caddyMessage.startsWith(QStringLiteral("✓")) ? ui::NamedColor::Green : ui::NamedColor::Red;
    m_caddyText->setStyleSheet(
        QStringLiteral("color: %1; background: %2; border-radius: 6px; padding: 6px 12px;")
            .arg(ui::namedColor(tone).name(),
                 ui::withOpacity(ui::namedColor(tone), 0.1).name(QColor::HexArgb)));
}

// An earlier check result describes the values before this edit, so it is dropped.
void SiteSettingsTab::markDeploymentChanged() {
    m_unsaved = true;
    m_hatchboxMessage.clear();
    updateView();
}

void SiteSettingsTab::markCaddyConfigChanged() {
    m_unsaved = true;
    m_caddyMessage.clear();
    updateView();
}

void SiteSettingsTab::customCaddyToggled(bool on) {
    m_draft.useCustomCaddyConfig = on;
    m_unsaved = true;
    // Only the message goes. The snippet text stays in the draft, so switching the option on again
    // brings it back.
    if (!on)
        m_caddyMessage.clear();
    updateView();
}

void SiteSettingsTab::insertExample(const QString& snippet) {
    m_draft.customCaddyConfig = withExample(m_draft.customCaddyConfig, snippet);
    // The flag keeps this write from counting as typing, so the change is marked unsaved by hand
    // below.
    m_showing = true;
    m_editor->setPlainText(m_draft.customCaddyConfig);
    m_showing = false;
    m_unsaved = true;
    updateView();
}

void SiteSettingsTab::validateHatchboxConfiguration() {
    // Brings the draft up to date with the fields before it is tested for completeness.
    updateView();
    if (!m_draft.hatchboxComplete()) {
        m_hatchboxMessage = QStringLiteral("Please fill in all Hatchbox configuration fields");
        return updateView();
    }
    if (!m_services.tools.checkHatchbox)
        return;
    m_validatingHatchbox = true;
    m_hatchboxMessage.clear();
    updateView();
    // The answer may come after the tab is closed. The QPointer is null by then and the callback
    // does nothing.
    QPointer<SiteSettingsTab> self(this);
    // The deploy token takes no part in the check.
    m_services.tools.checkHatchbox(
        resolution::trimBlanks(m_draft.hatchboxAccountId), resolution::trimBlanks(m_draft.hatchboxAppId),
        trimmedToken(m_draft.hatchboxBearerToken), [self](const Result<bool, QString>& checked) {
            if (!self)
                return;
            self->m_validatingHatchbox = false;
            self->m_hatchboxMessage = hatchboxCheckMessage(checked);
            self->updateView();
        });
}

void SiteSettingsTab::validateCaddyConfiguration() {
    if (!m_services.tools.validateCaddySnippet)
        return;
    m_validatingCaddy = true;
    m_caddyMessage.clear();
    updateView();
    // Held in a member because the check can outlast this function. It is separate from
    // m_saveScratch, so a Validate check and the check before a save do not replace each other's
    // record.
    m_scratch = snippetCheckRecord(m_site, m_draft.customCaddyConfig);
    QPointer<SiteSettingsTab> self(this);
    m_services.tools.validateCaddySnippet(*m_scratch, [self](const Result<void, QString>& checked) {
        if (!self)
            return;
        self->m_validatingCaddy = false;
        self->m_caddyMessage = caddyCheckMessage(checked);
        self->updateView();
    });
}

void SiteSettingsTab::discardChanges() {
    m_draft = SiteSettingsDraft::from(m_site);
    // Cleared before showDraft, whose updateView then hides the unsaved bar.
    m_unsaved = false;
    m_hatchboxMessage.clear();
    m_caddyMessage.clear();
    m_saveError.clear();
    showDraft();
    loadTokens();
}

void SiteSettingsTab::saveChanges() {
    // The Save button is not disabled for the snippet check, so m_checkingSave is what drops a
    // second click during it.
    if (m_checkingSave || m_saving || isLoadingTokens())
        return;
    updateView();
    if (const QString problem = m_draft.tokenProblem(); !problem.isEmpty()) {
        m_saveError = QStringLiteral("The changes were not saved: ") + problem;
        return updateView();
    }
    // Only a snippet that is switched on and not blank is checked. With the switch on and three
    // spaces as text, hasSnippet is false and the draft is committed directly; a switched-off
    // snippet is also stored unchecked.
    const bool hasSnippet = m_draft.useCustomCaddyConfig && !m_draft.customCaddyConfig.trimmed().isEmpty();
    if (!hasSnippet || !m_services.tools.validateCaddySnippet)
        return commitDraft(m_draft);
    // A snippet Caddy cannot read is refused with Caddy's message before anything is saved: it
    // would otherwise break the configuration of every site.
    m_checkingSave = true;
    m_saveScratch = snippetCheckRecord(m_site, m_draft.customCaddyConfig);
    QPointer<SiteSettingsTab> self(this);
    m_services.tools.validateCaddySnippet(
        *m_saveScratch, [self, draft = m_draft](const Result<void, QString>& checked) {
            if (!self)
                return;
            self->m_checkingSave = false;
            if (checked)
                return self->commitDraft(draft);
            self->m_saveError = QStringLiteral("The changes were not saved: ") + checked.error();
            self->updateView();
        });
}

// The tokens go to the secure store on a background worker, then the store file is saved; the
// button shows that it is saving meanwhile.
void SiteSettingsTab::commitDraft(const SiteSettingsDraft& draft) {
    // The backup and the old snippet switch must be read before applyDraft overwrites the site:
    // finishSave needs the first to undo a failed save and the second to decide on a reload.
    const SiteSettingsBackup before = SiteSettingsBackup::of(m_site);
    const bool wasCustom = m_site.useCustomCaddyConfig();
    applyDraft(draft, m_site, QDateTime::currentDateTimeUtc());
    SystemLog::log(QStringLiteral("Saving site ") + m_site.name() +
                   QStringLiteral(" with custom Caddy config enabled: ") +
                   boolText(draft.useCustomCaddyConfig));
    m_saving = true;
    updateView();
    m_services.context.saveInBackground(
        this, [this, before, draft, wasCustom](const Result<void, StoreError>& saved) {
            // Cleared first, so the updateView calls in finishSave enable the Save button again.
            m_saving = false;
            finishSave(before, saved, draft, wasCustom);
        });
}

void SiteSettingsTab::finishSave(const SiteSettingsBackup& before, const Result<void, StoreError>& saved,
                                 const SiteSettingsDraft& draft, bool wasCustom) {
    if (!saved) {
        SystemLog::log(QStringLiteral("Failed to save site configuration: ") + saved.error().message);
        // Nothing reached the store: the site returns to what is stored, the edits stay here. A
        // busy store keeps the changes and saves them when it is free; refused tokens stay edits.
        const auto kind = saved.error().kind;
        if (kind != StoreError::Kind::SecretsFailed && kind != StoreError::Kind::Busy)
            before.restore(m_site);
        m_saveError = QStringLiteral("The changes could not be saved: ") + saved.error().message;
        // m_unsaved is left as it was, so the edits still count as unsaved and can be saved again.
        return updateView();
    }
    SystemLog::log(QStringLiteral("Successfully saved site configuration changes"));
    reloadAfterSave(wasCustom);
    // For example, if app id "12" was saved and the field reads "123" by now, the drafts differ
    // and the bar stays up.
    m_unsaved = m_draft != draft; // edits made while the save ran stay unsaved
    m_hatchboxMessage.clear();
    m_caddyMessage.clear();
    m_saveError.clear();
    updateView();
}

void SiteSettingsTab::reloadAfterSave(bool wasCustom) {
    // A stopped site is served as saved when it next starts; a running one whose snippet was on or
    // is on now is served as saved at once, so turning the snippet off takes effect too.
    if (!m_site.isRunning() || (!wasCustom && !m_site.useCustomCaddyConfig()) || !m_services.reloadWebServer)
        return;
    // The callback holds a copy of the name and nothing of the tab or the site, so it may run
    // after both are gone. A failed reload is only logged; the save still counts as done.
    const QString name = m_site.name();
    m_services.reloadWebServer([name](const Result<void, QString>& reloaded) {
        if (reloaded)
            SystemLog::log(QStringLiteral("Reloaded Caddy configuration for site: ") + name);
        else
            SystemLog::log(QStringLiteral("Failed to reload Caddy configuration: ") + reloaded.error());
    });
}

} // namespace velmora::sites::views
