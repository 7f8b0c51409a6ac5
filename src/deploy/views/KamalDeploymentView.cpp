/*
 * Shows one Kamal target of a repository and runs its actions: read the status, view logs, roll
 * back, and create, edit or reveal the secrets file. Status, log and rollback requests go to the
 * deployment manager, whose replies come back in callbacks that store the result in members.
 * refresh() redraws the indicator, cards and buttons from those members, so a handler changes
 * state first and calls refresh() after. Log lines take their own path through setLogs(). Opening
 * the screen loads the status and then looks for the secrets file; later loads run on request or
 * after a successful rollback.
 */
#include "deploy/views/KamalDeploymentView.h"

#include "deploy/DeploymentManager.h"
#include "deploy/KamalEnvironment.h"
#include "deploy/views/DeployPresentation.h"
#include "deploy/views/KamalBadges.h"
#include "platform/PlatformWords.h"
#include "platform/SystemLog.h"
#include "platform/views/SymbolIcons.h"
#include "ui/Dialogs.h"
#include "ui/Widgets.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace velmora::deploy::views {

namespace {

// The returned layout has no parent yet: the caller must add it to another layout, which takes it
// over, while the widgets belong to `parent` from the start. The closing stretch pushes whatever
// is added later, such as the secrets state, to the right edge.
QHBoxLayout* titleRow(const QString& symbol, const QColor& color, const QString& title, QWidget* parent) {
    auto* row = new QHBoxLayout;
    row->addWidget(makeSymbol(symbol, color, 14, parent));
    auto* label = ui::makeLabel(title, ui::TextStyle::Subheadline, parent);
    label->setStyleSheet(QStringLiteral("font-weight: 500;"));
    row->addWidget(label);
    row->addStretch(1);
    return row;
}

ui::Card* makeKamalCard(QWidget* parent) {
    auto* card = new ui::Card(parent);
    card->contentLayout()->setSpacing(8);
    return card;
}

} // namespace

KamalDeploymentView::KamalDeploymentView(const GitRepository& repository, const DeploymentTarget& target,
                                         const DeployScreenServices& services, QWidget* parent)
    : QWidget(parent)
    , m_repository(repository)
    , m_target(target)
    , m_services(services) {
    setAccessibleName(tr("Kamal Deployment"));
    auto* column = new QVBoxLayout(this);
    column->setSpacing(16);
    column->addWidget(makeHeader());
    m_statusCards = new QVBoxLayout;
    m_statusCards->setSpacing(16);
    column->addLayout(m_statusCards);
    column->addWidget(makeSecretsCard());
    column->addWidget(makeActionRow());
    column->addStretch(1);
    // Must follow the make calls above, since refresh() writes to the labels, buttons and layouts
    // they create, some of which start without text.
    refresh();
    // On appearance: the status, then the secrets file.
    loadKamalStatus([this] { checkSecretsFile(); });
}

QString KamalDeploymentView::secretsFilePath() const {
    return QDir(m_repository.path()).filePath(QStringLiteral(".kamal/secrets"));
}

QStringList KamalDeploymentView::servers() const {
    return serverList(m_target.configuration);
}

std::optional<QString> KamalDeploymentView::environment() const {
    return configText(m_target.configuration, QStringLiteral("environment"));
}

QWidget* KamalDeploymentView::makeHeader() {
    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(
        makeSymbol(QStringLiteral("server.rack"), ui::namedColor(ui::NamedColor::Red), 22, header));
    auto* titles = new QVBoxLayout;
    titles->addWidget(ui::makeLabel(tr("Kamal Deployment"), ui::TextStyle::Headline, header));
    if (const auto env = environment())
        titles->addWidget(ui::makeLabel(tr("Environment: ") + capitalizedWords(*env), ui::TextStyle::Caption,
                                        header, true));
    row->addLayout(titles);
    row->addStretch(1);
    m_indicatorSlot = new QHBoxLayout;
    row->addLayout(m_indicatorSlot);
    m_spinner = new QProgressBar(header);
    // A range of 0 to 0 makes Qt draw a busy bar, as there is no progress figure to show.
    m_spinner->setRange(0, 0);
    m_spinner->setFixedSize(48, 8);
    m_spinner->setTextVisible(false);
    m_spinner->setAccessibleName(tr("Loading status"));
    row->addWidget(m_spinner);
    return header;
}

QWidget* KamalDeploymentView::makeSecretsCard() {
    auto* card = makeKamalCard(this);
    QHBoxLayout* title = titleRow(QStringLiteral("key.fill"), ui::namedColor(ui::NamedColor::Blue),
                                  tr("Secrets Configuration"), card);
    m_secretsSymbol = new QLabel(card);
    title->addWidget(m_secretsSymbol);
    m_secretsState = ui::makeLabel(QString(), ui::TextStyle::Caption, card);
    title->addWidget(m_secretsState);
    card->contentLayout()->addLayout(title);
    auto* about =
        ui::makeLabel(tr("Kamal requires a secrets file to manage sensitive configuration like registry "
                         "passwords and Rails master keys."),
                      ui::TextStyle::Caption, card, true);
    about->setWordWrap(true);
    card->contentLayout()->addWidget(about);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    m_secretsButton = ui::makeButton(QString(), ui::ButtonKind::Bordered, card);
    connect(m_secretsButton, &QPushButton::clicked, this, &KamalDeploymentView::openSecretsFile);
    buttons->addWidget(m_secretsButton);
    m_revealButton =
        ui::makeButton(words::revealInFileManager(tr("Open in Finder")), ui::ButtonKind::Bordered, card);
    connect(m_revealButton, &QPushButton::clicked, this, &KamalDeploymentView::revealSecretsFile);
    buttons->addWidget(m_revealButton);
    buttons->addStretch(1);
    card->contentLayout()->addLayout(buttons);
    return card;
}

QWidget* KamalDeploymentView::makeActionRow() {
    auto* actions = new QWidget(this);
    auto* row = new QHBoxLayout(actions);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    auto* logs = ui::makeButton(tr("View Logs"), ui::ButtonKind::Bordered, actions);
    connect(logs, &QPushButton::clicked, this, &KamalDeploymentView::viewLogs);
    row->addWidget(logs);
    m_rollbackButton = ui::makeButton(tr("Rollback"), ui::ButtonKind::Bordered, actions);
    m_rollbackButton->setStyleSheet(
        QStringLiteral("color: %1;").arg(ui::namedColor(ui::NamedColor::Orange).name()));
    connect(m_rollbackButton, &QPushButton::clicked, this, &KamalDeploymentView::confirmRollback);
    row->addWidget(m_rollbackButton);
    m_refreshButton = ui::makeButton(tr("Refresh Status"), ui::ButtonKind::Bordered, actions);
    connect(m_refreshButton, &QPushButton::clicked, this, [this] { loadKamalStatus(); });
    row->addWidget(m_refreshButton);
    row->addStretch(1);
    return actions;
}

void KamalDeploymentView::refresh() {
    // A new indicator is made on each call, so the old one has to go first or they would pile up.
    // With no status, before the first reply or after an empty one, the slot stays empty.
    clearLayout(m_indicatorSlot);
    if (m_status)
        m_indicatorSlot->addWidget(new KamalStatusIndicator(m_status->isHealthy, this));
    m_spinner->setVisible(isLoadingStatus());
    refreshStatusCards();
    const QColor state = ui::namedColor(m_secretsFileExists ? ui::NamedColor::Green : ui::NamedColor::Orange);
    m_secretsSymbol->setPixmap(SymbolIcons::icon(m_secretsFileExists
                                                     ? QStringLiteral("checkmark.circle.fill")
                                                     : QStringLiteral("exclamationmark.triangle.fill"),
                                                 state)
                                   .pixmap(11, 11));
    m_secretsState->setText(m_secretsFileExists ? tr("Configured") : tr("Not Configured"));
    m_secretsState->setAccessibleName(m_secretsState->text());
    setColor(m_secretsState, state);
    const QString secretsTitle = m_secretsFileExists ? tr("Edit Secrets") : tr("Create Secrets File");
    m_secretsButton->setText(secretsTitle);
    m_secretsButton->setAccessibleName(secretsTitle);
    m_revealButton->setVisible(m_secretsFileExists);
    // Off until the last step of performRollback(), so the button can't start a second rollback
    // while one is running.
    m_rollbackButton->setEnabled(!m_rollingBack);
    m_refreshButton->setEnabled(!isLoadingStatus());
}

// The servers come from the target's configuration, so their card shows even before the first
// status; the other two need one. A status can carry services and an error together, and then both
// cards appear, the error last.
void KamalDeploymentView::refreshStatusCards() {
    clearLayout(m_statusCards);
    if (const QStringList list = servers(); !list.isEmpty())
        m_statusCards->addWidget(makeServersCard(list));
    if (m_status && !m_status->services.isEmpty())
        m_statusCards->addWidget(makeServicesCard(*m_status));
    if (m_status && m_status->error)
        m_statusCards->addWidget(makeErrorCard(*m_status->error));
}

QWidget* KamalDeploymentView::makeServersCard(const QStringList& servers) {
    auto* card = makeKamalCard(this);
    card->setAccessibleName(tr("Servers"));
    auto* title = ui::makeLabel(tr("Servers"), ui::TextStyle::Subheadline, card);
    title->setStyleSheet(QStringLiteral("font-weight: 500;"));
    card->contentLayout()->addWidget(title);
    for (const QString& server : servers) {
        auto* row = new QHBoxLayout;
        row->addWidget(
            makeSymbol(QStringLiteral("server.rack"), ui::currentColors().secondaryText, 11, card));
        auto* name = makeMonospaced(server, 13, card);
        name->setAccessibleName(server);
        row->addWidget(name);
        row->addStretch(1);
        // first() must not be called on an empty list, so the rows have no badge until a status
        // with services is in. The badge repeats the first service's status on each server row:
        // with Running first and Stopped second, each server reads "Running".
        if (m_status && !m_status->services.isEmpty())
            row->addWidget(new ServiceStatusBadge(m_status->services.first().status, card));
        card->contentLayout()->addLayout(row);
    }
    return card;
}

QWidget* KamalDeploymentView::makeServicesCard(const KamalStatus& status) {
    auto* card = makeKamalCard(this);
    card->setAccessibleName(tr("Services"));
    auto* title = ui::makeLabel(tr("Services"), ui::TextStyle::Subheadline, card);
    title->setStyleSheet(QStringLiteral("font-weight: 500;"));
    card->contentLayout()->addWidget(title);
    for (const KamalService& service : status.services) {
        auto* row = new QHBoxLayout;
        row->addWidget(makeSymbol(QStringLiteral("app.badge"), ui::currentColors().secondaryText, 11, card));
        row->addWidget(ui::makeLabel(service.name, ui::TextStyle::Body, card));
        row->addStretch(1);
        row->addWidget(new ServiceStatusBadge(service.status, card));
        row->addWidget(ui::makeLabel(service.uptime, ui::TextStyle::Caption, card, true));
        card->contentLayout()->addLayout(row);
    }
    return card;
}

QWidget* KamalDeploymentView::makeErrorCard(const QString& error) {
    auto* card = makeKamalCard(this);
    card->setAccessibleName(tr("Status Error"));
    card->setStyleSheet(
        QStringLiteral("QFrame#Card { background: %1; border: 1px solid palette(mid); border-radius: 12px; }")
            .arg(ui::withOpacity(ui::namedColor(ui::NamedColor::Orange), 0.1).name(QColor::HexArgb)));
    card->contentLayout()->addLayout(titleRow(QStringLiteral("exclamationmark.triangle.fill"),
                                              ui::namedColor(ui::NamedColor::Orange), tr("Status Error"),
                                              card));
    auto* text = ui::makeLabel(error, ui::TextStyle::Caption, card, true);
    text->setContentsMargins(20, 0, 0, 0);
    text->setWordWrap(true);
    makeSelectable(text);
    card->contentLayout()->addWidget(text);
    return card;
}

// Works in a fixed order: mark the load and redraw, ask the manager, and on the reply store the
// status, clear the mark, redraw, call `then` and emit statusLoaded(). `then` may be empty, and it
// finds the new status already in place. After a successful rollback this means that
// rollbackFinished() comes before statusLoaded().
void KamalDeploymentView::loadKamalStatus(std::function<void()> then) {
    ++m_loadingStatus;
    refresh();
    m_services.manager.getKamalStatus(m_target, m_repository.path(), this,
                                      [this, then](std::optional<KamalStatus> status) {
                                          // An empty reply replaces the old status too, so the
                                          // indicator and the service cards go away instead of
                                          // showing earlier values.
                                          m_status = std::move(status);
                                          // The flag falls when the first of overlapping loads ends.
                                          m_loadingStatus = 0;
                                          refresh();
                                          if (then)
                                              then();
                                          emit statusLoaded();
                                      });
}

// refresh() draws from the stored flag and doesn't look at the disk, so a file made or deleted
// elsewhere shows up only when this runs: after the first status load and after openSecretsFile().
void KamalDeploymentView::checkSecretsFile() {
    m_secretsFileExists = QFileInfo::exists(secretsFilePath());
    refresh();
}

// open() returns at once, so a new sheet appears with the lines of the last load while loadLogs()
// fetches fresh ones. If the sheet is already there, only the lines are loaded again. The title
// uses "production" when the configuration names no environment.
void KamalDeploymentView::viewLogs() {
    if (!m_logsSheet) {
        m_logsSheet = new KamalLogsSheet(m_logs, environment().value_or(QStringLiteral("production")), this);
        m_logsSheet->open();
    }
    loadLogs();
}

// The reply has two layers: an empty optional gives one line saying there are no logs, a failed
// Result gives one line with the error's text, and a value gives the log itself. The outer test
// must come first, since *reply needs a filled optional. Failure text replaces earlier lines just
// as real logs do.
void KamalDeploymentView::loadLogs() {
    m_services.manager.getKamalLogs(
        m_target, m_repository.path(), std::nullopt, this,
        [this](std::optional<Result<QStringList, DeploymentError>> reply) {
            if (!reply)
                setLogs({tr("No logs available")});
            else if (!*reply)
                setLogs({QStringLiteral("Error loading logs: ") + reply->error().description()});
            else
                setLogs(reply->value());
            emit logsLoaded();
        });
}

// The lines are kept even when the sheet was closed before the reply came, and the next viewLogs()
// opens with them.
void KamalDeploymentView::setLogs(QStringList logs) {
    m_logs = std::move(logs);
    if (m_logsSheet)
        m_logsSheet->setLogs(m_logs);
}

void KamalDeploymentView::confirmRollback() {
    // The view may be destroyed while the question is open; the QPointer is then null and the
    // answer is ignored, where a captured `this` would dangle.
    QPointer<KamalDeploymentView> self(this);
    ui::MessageBox::confirm(
        this, tr("Confirm Rollback"),
        tr("Are you sure you want to rollback the deployment? This will revert to the previous "
           "version."),
        tr("Rollback"), true, [self](bool confirmed) {
            if (self && confirmed)
                self->performRollback();
        });
}

// m_rollingBack stays true through the status load that follows a success, so the button comes
// back only once that load has replied.
void KamalDeploymentView::performRollback() {
    m_rollingBack = true;
    refresh();
    m_services.manager.rollbackKamalDeployment(
        m_target, m_repository.path(), this,
        [this](std::optional<Result<KamalCommandResult, DeploymentError>> reply) {
            const auto done = [this] {
                m_rollingBack = false;
                refresh();
                emit rollbackFinished();
            };
            if (reply && !*reply)
                SystemLog::log(QStringLiteral("Rollback failed: ") + reply->error().description());
            // Tested from left to right, so value() is read only when there is a reply and it
            // holds no error. An empty reply, an error or an unsuccessful result goes straight to
            // done(), and the status on screen stays as it was.
            if (reply && *reply && reply->value().success)
                loadKamalStatus(done);
            else
                done();
        });
}

// Makes sure the file exists before an editor is asked to open it; a failure ends here with a log
// entry and leaves the screen unchanged. The check at the end turns "Create Secrets File" into
// "Edit Secrets" once the file is there, and it runs even when no openFile is supplied.
void KamalDeploymentView::openSecretsFile() {
    if (auto created = kamal::createSecretsFileIfNeeded(m_repository.path()); !created) {
        SystemLog::log(QStringLiteral("Failed to create/edit secrets file: ") + created.error());
        return;
    }
    if (m_services.openFile)
        m_services.openFile(secretsFilePath());
    checkSecretsFile();
}

// Its button is visible according to the last check, so the file may be gone by the time of the
// click. The repository folder is passed along with the file path.
void KamalDeploymentView::revealSecretsFile() {
    if (m_services.revealFile)
        m_services.revealFile(secretsFilePath(), m_repository.path());
}

} // namespace velmora::deploy::views
