/*
 * Shows one Hatchbox target as stacked cards for app information, domains, recent commits and
 * recent deployments, and lets the user add or remove domains and deploy a single commit. The
 * three loads share a pattern: raise a loading flag, clear the error, redraw, send an asynchronous
 * request, and in the reply store the result, lower the flag, redraw and emit changed(). The
 * redraw functions rebuild their rows from the members, so a reply changes members first and
 * widgets after. Deployments have no load of their own: their rows are read from the manager's
 * history on each redraw and whenever that history changes. One error banner serves the whole view
 * and moves to the card whose request failed.
 */
#include "deploy/views/HatchboxDeploymentView.h"

#include "deploy/DeploymentManager.h"
#include "deploy/views/DeployPresentation.h"
#include "deploy/views/HatchboxRows.h"
#include "platform/SystemLog.h"
#include "sites/git/GitCommandRunner.h"
#include "ui/Widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace velmora::deploy::views {

namespace {

QLabel* placeholder(const QString& text, QWidget* parent) {
    auto* label = ui::makeLabel(text, ui::TextStyle::Subheadline, parent, true);
    label->setStyleSheet(QStringLiteral("font-style: italic;"));
    return label;
}

// The spinner starts hidden; redraw() shows and hides it to match the loading flag of its section.
QProgressBar* makeSpinner(QWidget* parent) {
    auto* spinner = new QProgressBar(parent);
    // An empty range of 0 to 0 puts a QProgressBar in its busy state, since these requests report
    // no progress.
    spinner->setRange(0, 0);
    spinner->setFixedSize(40, 6);
    spinner->setTextVisible(false);
    spinner->hide();
    return spinner;
}

} // namespace

// Builds the whole widget tree before the first load. makeSection() appends to the column created
// here, so the order of its calls is the order of the cards on screen.
HatchboxDeploymentView::HatchboxDeploymentView(const GitRepository& repository,
                                               const DeploymentTarget& target,
                                               const DeployScreenServices& services, QWidget* parent)
    : QWidget(parent)
    , m_repository(repository)
    , m_target(target)
    , m_services(services) {
    setAccessibleName(tr("Hatchbox Deployment"));
    auto* column = new QVBoxLayout(this);
    column->setSpacing(16);
    column->addWidget(makeHeader());

    m_appRows = makeSection(tr("Application Information"), &m_appSpinner, nullptr);
    auto* addDomain = ui::makeButton(tr("Add Domain"), ui::ButtonKind::Bordered, this);
    ui::setSmallControl(addDomain);
    connect(addDomain, &QPushButton::clicked, this, &HatchboxDeploymentView::showAddDomain);
    m_domainRows = makeSection(tr("Domains"), &m_domainSpinner, addDomain);
    auto* refreshCommits = ui::makeButton(tr("Refresh Commits"), ui::ButtonKind::Bordered, this);
    ui::setSmallControl(refreshCommits);
    connect(refreshCommits, &QPushButton::clicked, this, &HatchboxDeploymentView::loadCommits);
    m_commitRows = makeSection(tr("Recent Commits"), &m_commitSpinner, refreshCommits);
    m_deploymentRows = makeSection(tr("Recent Deployments"), nullptr, nullptr);

    // The banner starts at the foot of the column and stays hidden while there is no message;
    // setError() later moves it into a card.
    m_banner = new QWidget(this);
    m_banner->setObjectName(QStringLiteral("ErrorBanner"));
    m_banner->setAttribute(Qt::WA_StyledBackground);
    const QColor red = ui::namedColor(ui::NamedColor::Red);
    // The object name in the selector keeps the background and rounded corners off the labels
    // inside the banner. HexArgb writes the alpha into the colour text; the plain form would lose
    // the opacity and give a solid red.
    m_banner->setStyleSheet(QStringLiteral("#ErrorBanner { background: %1; border-radius: 8px; }")
                                .arg(ui::withOpacity(red, 0.1).name(QColor::HexArgb)));
    auto* bannerRow = new QHBoxLayout(m_banner);
    bannerRow->addWidget(makeSymbol(QStringLiteral("exclamationmark.triangle"), red, 14, m_banner));
    m_bannerText = ui::makeLabel(QString(), ui::TextStyle::Subheadline, m_banner);
    setColor(m_bannerText, red);
    m_bannerText->setWordWrap(true);
    makeSelectable(m_bannerText);
    bannerRow->addWidget(m_bannerText, 1);
    column->addWidget(m_banner);
    column->addStretch(1);

    // Connected after the sections exist, because the slot writes into m_deploymentRows.
    connect(&m_services.manager, &DeploymentManager::deploymentHistoryChanged, this,
            &HatchboxDeploymentView::redrawDeployments);
    // redraw() uses the Refresh button, the three spinners, the banner and all four row layouts,
    // so it can run only once everything above has been created.
    redraw();
    refreshAll();
}

// Also sets m_refresh, which redraw() enables and disables.
QWidget* HatchboxDeploymentView::makeHeader() {
    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(makeSymbol(iconName(m_target.type), ui::namedColor(typeColor(m_target.type)), 32, header));
    auto* titles = new QVBoxLayout;
    titles->setSpacing(4);
    titles->addWidget(ui::makeLabel(m_target.name, ui::TextStyle::Title2, header));
    titles->addWidget(ui::makeLabel(tr("Hatchbox Deployment"), ui::TextStyle::Subheadline, header, true));
    row->addLayout(titles);
    row->addStretch(1);
    m_refresh = ui::makeButton(tr("Refresh"), ui::ButtonKind::Bordered, header);
    connect(m_refresh, &QPushButton::clicked, this, &HatchboxDeploymentView::refreshAll);
    row->addWidget(m_refresh);
    return header;
}

// Adds a titled card to the view's column and returns the inner layout that the redraw functions
// empty and refill. The title row sits in a separate layout, so the spinner and the action button
// survive each redraw. A null spinner or action leaves that part out, as the deployments card does
// with both.
QVBoxLayout* HatchboxDeploymentView::makeSection(const QString& title, QProgressBar** spinner,
                                                 QPushButton* action) {
    auto* card = new ui::Card(this);
    card->setAccessibleName(title);
    auto* header = new QHBoxLayout;
    header->addWidget(ui::makeLabel(title, ui::TextStyle::Headline, card));
    if (spinner) {
        *spinner = makeSpinner(card);
        header->addWidget(*spinner);
    }
    header->addStretch(1);
    if (action) {
        // The button was made as a child of the view, before its card existed, so ownership passes
        // to the card here.
        action->setParent(card);
        header->addWidget(action);
    }
    card->contentLayout()->addLayout(header);
    auto* rows = new QVBoxLayout;
    rows->setSpacing(8);
    card->contentLayout()->addLayout(rows);
    layout()->addWidget(card);
    return rows;
}

// Gives all three values or nothing, so callers need a single check. The caller picks the token:
// bearer_token for app and domain requests, deploy_token for deploying. A target with both ids and
// only a bearer_token therefore loads its app information and domains, but deployCommit() reports
// missing configuration.
std::optional<HatchboxDeploymentView::Credentials>
HatchboxDeploymentView::credentials(const QString& tokenKey) const {
    const auto appId = configText(m_target.configuration, QStringLiteral("app_id"));
    const auto accountId = configText(m_target.configuration, QStringLiteral("account_id"));
    const auto token = configText(m_target.configuration, tokenKey);
    if (!appId || !accountId || !token)
        return std::nullopt;
    return Credentials{*appId, *accountId, *token};
}

// The loads run independently and may finish in any order. Without credentials the first two
// return at once, while commits still load because they come from the local repository.
void HatchboxDeploymentView::refreshAll() {
    loadAppInfo();
    loadDomains();
    loadCommits();
}

// There is one message for the whole view, so a newer error replaces an older one and an empty
// message hides the banner. Without a section the banner stays in the card where it last was,
// which is enough for clearing.
void HatchboxDeploymentView::setError(const QString& message, QVBoxLayout* section) {
    if (QWidget* card = section ? section->parentWidget() : nullptr; card && m_banner->parentWidget() != card) {
        if (auto* from = qobject_cast<QBoxLayout*>(m_banner->parentWidget()->layout()))
            from->removeWidget(m_banner);
        if (auto* into = qobject_cast<QBoxLayout*>(card->layout()))
            into->insertWidget(1, m_banner); // under the card's title row
    }
    // redraw() sets the banner's visibility from m_errorMessage, so the message has to be stored
    // as well as shown, or the next redraw would hide the banner.
    m_errorMessage = message;
    m_bannerText->setText(message);
    m_bannerText->setAccessibleName(message);
    m_banner->setVisible(!message.isEmpty());
}

// Returns silently when the configuration is incomplete, leaving the placeholder in place.
void HatchboxDeploymentView::loadAppInfo() {
    const auto keys = credentials(QStringLiteral("bearer_token"));
    if (!keys)
        return;
    m_loadingAppInfo = true;
    setError({});
    redraw();
    m_services.manager.hatchboxIntegration().getAppInfo(
        keys->accountId, keys->appId, keys->token, this,
        [this](Result<std::optional<HatchboxAppInfo>, DeploymentError> reply) {
            // A successful reply may hold no app information; that empties m_appInfo and brings
            // the placeholder back. A failed one leaves the earlier information on screen beneath
            // the error.
            if (reply)
                m_appInfo = reply.value();
            else
                setError(tr("Failed to load app info: ") + reply.error().description(), m_appRows);
            // Lowered on success and failure alike, and before redraw(), which reads the flag;
            // otherwise the spinner would keep running and Refresh would stay disabled.
            m_loadingAppInfo = false;
            redraw();
            emit changed();
        });
}

// Runs on refresh and again after a domain has been added or removed, so the list comes from the
// service and is not edited locally. A failed load keeps the previous list.
void HatchboxDeploymentView::loadDomains() {
    const auto keys = credentials(QStringLiteral("bearer_token"));
    if (!keys)
        return;
    m_loadingDomains = true;
    setError({});
    redraw();
    m_services.manager.hatchboxIntegration().getDomains(
        keys->accountId, keys->appId, keys->token, this,
        [this](Result<QList<HatchboxDomain>, DeploymentError> reply) {
            if (reply)
                m_domains = reply.value();
            else
                setError(tr("Failed to load domains: ") + reply.error().description(), m_domainRows);
            m_loadingDomains = false;
            redraw();
            emit changed();
        });
}

void HatchboxDeploymentView::loadCommits() {
    m_loadingCommits = true;
    setError({});
    redraw();
    const QString path = m_repository.path();
    // The job captures a copy of the path and not the view, so it touches no widget state. It asks
    // for 20 commits, of which redrawCommits() shows the first ten. The reply is a plain list with
    // no error to show, so an empty one ends as "No commits found".
    m_services.git.async<QList<GitCommit>>(
        this, [path](const sites::GitCommandRunner& git) { return git.getRecentCommits(path, 20); },
        [this](QList<GitCommit> commits) {
            m_commits = std::move(commits);
            m_loadingCommits = false;
            redraw();
            emit changed();
        });
}

// Allows one sheet at a time. The sheet starts with m_newDomainName, which its text callback keeps
// up to date, so text typed before closing is offered again on reopening.
void HatchboxDeploymentView::showAddDomain() {
    if (m_addSheet)
        return;
    // The callbacks hold a guarded pointer and do nothing if the view is already gone when the
    // sheet calls them.
    QPointer<HatchboxDeploymentView> self(this);
    HatchboxAddDomainSheet::Callbacks callbacks{[self](const QString& text) {
                                                    if (self)
                                                        self->m_newDomainName = text;
                                                },
                                                [self](const QString& name) {
                                                    if (self)
                                                        self->addDomain(name);
                                                },
                                                [self] {
                                                    if (self)
                                                        self->closeAddDomain();
                                                }};
    m_addSheet = new HatchboxAddDomainSheet(m_newDomainName, std::move(callbacks), this);
    m_addSheet->open();
}

// Does no harm when no sheet is open. Clearing the pointer is what lets showAddDomain() open
// another one.
void HatchboxDeploymentView::closeAddDomain() {
    if (m_addSheet)
        m_addSheet->dismiss();
    m_addSheet = nullptr;
}

// With incomplete credentials this returns before closing the sheet, so the sheet stays open.
void HatchboxDeploymentView::addDomain(const QString& name) {
    const auto keys = credentials(QStringLiteral("bearer_token"));
    if (!keys)
        return;
    closeAddDomain();
    setError({});
    m_services.manager.hatchboxIntegration().addDomain(
        name, keys->accountId, keys->appId, keys->token, this, [this](Result<bool, DeploymentError> reply) {
            // Success needs both a valid reply and a true value. The typed name is cleared only
            // then, so after a failure the sheet reopens with it filled in.
            if (reply && reply.value()) {
                loadDomains();
                m_newDomainName.clear();
            } else {
                // A valid reply holding false carries no error to describe, hence the shorter
                // message.
                setError(reply ? tr("Failed to add domain")
                               : tr("Failed to add domain: ") + reply.error().description(),
                         m_domainRows);
            }
            emit changed();
        });
}

void HatchboxDeploymentView::removeDomain(const HatchboxDomain& domain) {
    const auto keys = credentials(QStringLiteral("bearer_token"));
    if (!keys)
        return;
    setError({});
    // The reply handler does not use domain: the reference belongs to a row's callback, and that
    // row may have been replaced by the time the reply arrives.
    m_services.manager.hatchboxIntegration().removeDomain(
        domain.name, keys->accountId, keys->appId, keys->token, this,
        [this](Result<bool, DeploymentError> reply) {
            if (reply && reply.value())
                loadDomains();
            else
                setError(reply ? tr("Failed to remove domain")
                               : tr("Failed to remove domain: ") + reply.error().description(),
                         m_domainRows);
            emit changed();
        });
}

// Deploys one commit and marks it by hash in m_deployingCommits, so several can be in progress at
// once and the mark survives a reload of the commit list. Unlike the loads, it reports missing
// credentials, since the user has just pressed a button.
void HatchboxDeploymentView::deployCommit(const GitCommit& commit) {
    const auto keys = credentials(QStringLiteral("deploy_token"));
    if (!keys) {
        setError(tr("Missing Hatchbox configuration"), m_commitRows);
        return;
    }
    const QString hash = commit.hash();
    const QString shortHash = commit.shortHash();
    m_deployingCommits.insert(hash);
    setError({});
    // Only the commit rows depend on the set just changed, and setError() updates the banner
    // itself, so a full redraw is not needed.
    redrawCommits();
    m_services.manager.hatchboxIntegration().triggerDeployment(
        hash, keys->token, this, [this, hash, shortHash](Result<QString, DeploymentError> reply) {
            // Removed on either outcome and before the redraw, so the row leaves its deploying
            // state even after a failure.
            m_deployingCommits.remove(hash);
            if (reply)
                SystemLog::log(QStringLiteral("Deployment triggered for commit ") + shortHash +
                               QStringLiteral(": ") + reply.value());
            else
                setError(tr("Failed to deploy commit ") + shortHash + QStringLiteral(": ") +
                             reply.error().description(),
                         m_commitRows);
            redrawCommits();
            emit changed();
        });
}

void HatchboxDeploymentView::redraw() {
    // Refresh waits for all three loads: if app information has arrived but domains are still
    // pending, it stays disabled.
    m_refresh->setEnabled(!m_loadingAppInfo && !m_loadingDomains && !m_loadingCommits);
    m_appSpinner->setVisible(m_loadingAppInfo);
    m_domainSpinner->setVisible(m_loadingDomains);
    m_commitSpinner->setVisible(m_loadingCommits);
    m_banner->setVisible(!m_errorMessage.isEmpty());
    redrawAppInfo();
    redrawDomains();
    redrawCommits();
    redrawDeployments();
}

void HatchboxDeploymentView::redrawAppInfo() {
    clearLayout(m_appRows);
    QWidget* card = m_appRows->parentWidget();
    // During a first load neither rows nor placeholder appear, only the spinner. During a later
    // load the old rows remain.
    if (!m_appInfo) {
        if (!m_loadingAppInfo)
            m_appRows->addWidget(placeholder(tr("Click 'Refresh' to load app information"), card));
        return;
    }
    const auto open = [this](const QString& url) { openInBrowser(m_services, url); };
    m_appRows->addWidget(new HatchboxInfoRow(tr("App Name"), m_appInfo->name, false, {}, card));
    if (m_appInfo->url)
        m_appRows->addWidget(new HatchboxInfoRow(tr("App URL"), *m_appInfo->url, true, open, card));
    if (m_appInfo->status)
        m_appRows->addWidget(
            new HatchboxInfoRow(tr("Status"), capitalizedWords(*m_appInfo->status), false, {}, card));
    // Both ids come from the target's configuration and not from the reply, yet they appear only
    // once app information has loaded.
    const QVariantMap& configuration = m_target.configuration;
    m_appRows->addWidget(new HatchboxInfoRow(
        tr("App ID"), configText(configuration, QStringLiteral("app_id")).value_or(QString()), false, {},
        card));
    m_appRows->addWidget(new HatchboxInfoRow(
        tr("Account ID"), configText(configuration, QStringLiteral("account_id")).value_or(QString()), false,
        {}, card));
}

void HatchboxDeploymentView::redrawDomains() {
    clearLayout(m_domainRows);
    QWidget* card = m_domainRows->parentWidget();
    if (m_domains.isEmpty()) {
        if (!m_loadingDomains)
            m_domainRows->addWidget(placeholder(tr("No domains configured"), card));
        return;
    }
    // Each callback keeps its own copy of the domain, because a reload replaces m_domains.
    for (const HatchboxDomain& domain : m_domains)
        m_domainRows->addWidget(new HatchboxDomainRow(
            domain, [this, domain] { removeDomain(domain); }, card));
}

void HatchboxDeploymentView::redrawCommits() {
    clearLayout(m_commitRows);
    QWidget* card = m_commitRows->parentWidget();
    if (m_commits.isEmpty()) {
        if (!m_loadingCommits)
            m_commitRows->addWidget(placeholder(tr("No commits found"), card));
        return;
    }
    for (const GitCommit& commit : m_commits.mid(0, 10)) {
        const bool deploying = m_deployingCommits.contains(commit.hash());
        // Queued: the row's own button is what asks, and the redraw that follows replaces the row.
        m_commitRows->addWidget(new HatchboxCommitRow(
            commit, deploying,
            [this, commit] {
                // The queued call carries its own copy of the commit, as the row holding the outer
                // callback is replaced while deployCommit() runs. With the view as context, Qt
                // drops the call if the view is destroyed first.
                QMetaObject::invokeMethod(
                    this, [this, commit] { deployCommit(commit); }, Qt::QueuedConnection);
            },
            card));
    }
}

// Asks the manager for up to five records directly, with no loading flag, so the placeholder can
// appear at once. It runs from redraw() and alone when the history changes.
void HatchboxDeploymentView::redrawDeployments() {
    clearLayout(m_deploymentRows);
    QWidget* card = m_deploymentRows->parentWidget();
    const QList<DeploymentRecord> records = m_services.manager.getDeploymentHistory(m_target, 5);
    if (records.isEmpty()) {
        m_deploymentRows->addWidget(placeholder(tr("No deployments yet"), card));
        return;
    }
    for (const DeploymentRecord& record : records)
        m_deploymentRows->addWidget(new HatchboxDeploymentRow(record, card));
}

} // namespace velmora::deploy::views
