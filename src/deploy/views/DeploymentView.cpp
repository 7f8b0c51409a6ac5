/*
 * Runs the deployment tab of one site: it loads the Git repository, lists the targets, shows the
 * screen of the chosen target and follows the running deployment. loadRepository() fetches the
 * repository, its commits and the secrets asynchronously into members, and refresh() redraws the
 * page from them; answers that belong to a stale load are dropped. Deployment state takes a path
 * of its own. deploy() only hands the work to the manager, and followManager() reads back what is
 * running, so a deployment started elsewhere shows up the same way.
 */
#include "deploy/views/DeploymentView.h"

#include "deploy/DeploymentManager.h"
#include "deploy/views/DeployPresentation.h"
#include "deploy/views/DeploymentConfirmationSheet.h"
#include "deploy/views/DeploymentHistoryView.h"
#include "deploy/views/DeploymentTargetViews.h"
#include "deploy/views/HatchboxDeploymentView.h"
#include "deploy/views/KamalDeploymentView.h"
#include "deploy/views/LiveDeploymentCard.h"
#include "deploy/views/LogLinesView.h"
#include "models/ProjectSite.h"
#include "platform/SystemLog.h"
#include "sites/git/GitCommandRunner.h"
#include "sites/views/SiteTabHost.h"
#include "ui/Dialogs.h"
#include "ui/Widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QScrollArea>
#include <QSplitter>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace velmora::deploy::views {

namespace {

// The values are indexes into m_content and must match the order in which the constructor adds the
// two pages.
enum Page { NoRepositoryPage = 0, RepositoryPage = 1 };

QLabel* boxTitle(const QString& symbol, ui::NamedColor color, const QString& title, QVBoxLayout* into,
                 QWidget* parent) {
    auto* row = new QHBoxLayout;
    row->addWidget(makeSymbol(symbol, ui::namedColor(color), 16, parent));
    auto* label = ui::makeLabel(title, ui::TextStyle::Headline, parent);
    row->addWidget(label);
    row->addStretch(1);
    into->addLayout(row);
    return label;
}

} // namespace

DeploymentView::DeploymentView(ProjectSite& site, const DeployScreenServices& services, QWidget* parent)
    : QWidget(parent)
    , m_site(&site)
    , m_projectPath(site.projectPath())
    , m_services(services) {
    setAccessibleName(tr("Deployments"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(16, 12, 16, 12);
    auto* titles = new QVBoxLayout;
    titles->addWidget(ui::makeLabel(tr("Deployments"), ui::TextStyle::Title2, this));
    m_siteName = ui::makeLabel(site.name(), ui::TextStyle::Subheadline, this, true);
    titles->addWidget(m_siteName);
    header->addLayout(titles);
    header->addStretch(1);
    m_spinner = new QProgressBar(this);
    // An empty range turns the bar into a busy indicator without a percentage.
    m_spinner->setRange(0, 0);
    m_spinner->setFixedSize(64, 8);
    m_spinner->setTextVisible(false);
    m_spinner->setAccessibleName(tr("Loading"));
    m_spinner->hide();
    header->addWidget(m_spinner);
    column->addLayout(header);
    column->addWidget(ui::makeDivider(this));

    m_content = new QStackedWidget(this);
    m_content->addWidget(makeNoRepositoryPage());
    m_content->addWidget(makeRepositoryPage());
    column->addWidget(m_content, 1);

    connect(&site, &PersistentModel::changed, this, [this] {
        if (m_site)
            m_siteName->setText(m_site->name());
    });
    connect(&m_services.manager, &DeploymentManager::deploymentLogAppended, this, &DeploymentView::followLog);
    connect(&m_services.manager, &DeploymentManager::activeDeploymentsChanged, this, &DeploymentView::followManager);
    // The widgets must all exist by now, as these calls write to them. With no repository loaded
    // yet, refresh() picks the page without one, and followManager() looks for a running
    // deployment under the project path. loadRepository() then starts the work that fills in the
    // rest.
    refresh();
    followManager();
    loadRepository();
}

QWidget* DeploymentView::makeNoRepositoryPage() {
    auto* page = new ui::EmptyState(
        QStringLiteral("folder.badge.questionmark"), tr("No Git Repository"),
        tr("This site is not in a Git repository. Initialize Git to enable deployments."), this);
    QPushButton* button = page->addAction(tr("Initialize Git Repository"));
    connect(button, &QPushButton::clicked, this, &DeploymentView::initializeGitRepository);
    return page;
}

QWidget* DeploymentView::makeRepositoryPage() {
    auto* split = new QSplitter(Qt::Horizontal, this);
    split->setChildrenCollapsible(false);
    split->addWidget(makeLeftPane(split));
    split->addWidget(makeRightPane(split));
    // Extra width goes to the right pane; the left one stays between its own 300 and 400 pixels.
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    return split;
}

QWidget* DeploymentView::makeLeftPane(QWidget* parent) {
    auto* left = new QWidget(parent);
    left->setMinimumWidth(300);
    left->setMaximumWidth(400);
    auto* column = new QVBoxLayout(left);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(16);
    // Returns a layout of its own for the rows, below the title, so that clearing the rows later
    // leaves the title alone. It must be added to the card's layout, because the refresh methods
    // find the parent for new labels through its parentWidget().
    const auto box = [&](const QString& symbol, ui::NamedColor color, const QString& title) {
        auto* card = new ui::Card(left);
        card->contentLayout()->setSpacing(8);
        boxTitle(symbol, color, title, card->contentLayout(), card);
        auto* rows = new QVBoxLayout;
        rows->setSpacing(4);
        card->contentLayout()->addLayout(rows);
        column->addWidget(card);
        return rows;
    };
    m_repositoryRows = box(QStringLiteral("folder.badge.gearshape"), ui::NamedColor::Blue, tr("Repository"));
    m_targetRows = box(QStringLiteral("target"), ui::NamedColor::Green, tr("Deployment Targets"));
    // Starts without a text; refreshDeployButton() gives it one once a target is selected.
    m_deployButton = ui::makeButton(QString(), ui::ButtonKind::Prominent, left);
    connect(m_deployButton, &QPushButton::clicked, this, &DeploymentView::showDeploymentDialog);
    column->addWidget(m_deployButton);
    column->addStretch(1);
    return left;
}

QWidget* DeploymentView::makeRightPane(QWidget* parent) {
    auto* right = new QWidget(parent);
    auto* column = new QVBoxLayout(right);
    column->setContentsMargins(16, 16, 16, 16);
    // Holds just the target screen, which refreshTargetScreen() swaps without touching the live
    // card below.
    m_rightPane = new QVBoxLayout;
    column->addLayout(m_rightPane, 3);
    // The log of the repository's running deployment, shown from its start.
    m_liveCard = new LiveDeploymentCard(right);
    connect(m_liveCard, &LiveDeploymentCard::cancelRequested, this, &DeploymentView::cancelDeployment);
    // While the log is open, spare height is shared 3 to 2 between target screen and card, so 500
    // pixels split into about 300 and 200. Folded, the card has stretch 0 and the target screen
    // takes the spare height.
    connect(m_liveCard, &LiveDeploymentCard::expandedChanged, this,
            [column, this](bool expanded) { column->setStretchFactor(m_liveCard, expanded ? 2 : 0); });
    column->addWidget(m_liveCard, 2);
    return right;
}

void DeploymentView::setLoading(bool loading) {
    // takeTargets() reads this flag too: it preselects no target while a load is under way.
    m_loading = loading;
    m_spinner->setVisible(loading);
}

// After a restart the tokens are still in the secure store: without them a Hatchbox site would
// read as having no target. They are read in the background while the repository loads.
void DeploymentView::loadSecrets(JobTracker::Ticket load) {
    // Without a site or a loader the flag stays as it is, and the targets are simply those the
    // site yields now.
    if (!m_site || !m_services.loadSecrets)
        return;
    m_loadingSecrets = true;
    // The answer may come after this view is gone, so the callback holds a guarded pointer and
    // tests it before touching a member.
    QPointer<DeploymentView> self(this);
    m_services.loadSecrets(*m_site, this, [self, load] {
        if (!self || load.isStale())
            return;
        self->m_loadingSecrets = false;
        // The secrets came before the repository. Nothing is lost by leaving, because the
        // repository's own answer calls takeTargets() and finds the secrets loaded.
        if (!self->m_repository)
            return;
        self->takeTargets();
        self->refresh();
    });
}

void DeploymentView::takeTargets() {
    if (!m_site)
        return;
    m_targets = DeploymentManager::getDeploymentTargets(*m_site);
    // An existing choice is kept. If the secrets arrive before the commits, m_loading is still
    // true and commitsLoaded() makes the first choice; if they arrive after them, it is made here.
    if (!m_selectedTarget && !m_targets.isEmpty() && !m_loading)
        m_selectedTarget = m_targets.first();
}

void DeploymentView::loadRepository() {
    // The ticket travels with each step of this load, and each answer checks it first, so a late
    // answer from an earlier load cannot overwrite newer members.
    const JobTracker::Ticket load = m_loads.start();
    setLoading(true);
    loadSecrets(load);
    // Copied into a local so that the job captures the path itself and does not reach into this
    // widget.
    const QString path = m_projectPath;
    m_services.git.async<std::optional<GitRepository>>(
        this, [path](const sites::GitCommandRunner& git) { return git.getRepositoryInfo(path); },
        [this, load](std::optional<GitRepository> repository) {
            if (load.isStale())
                return;
            m_repository = std::move(repository);
            // With no repository, or with the site gone, the load ends here. It still clears the
            // spinner and emits loaded(), so a load that is not stale reports its end on this path
            // as well as in commitsLoaded().
            if (!m_repository || !m_site) {
                setLoading(false);
                refresh();
                emit loaded();
                return;
            }
            // The targets are taken before the commits are asked for, so they are in place when
            // commitsLoaded() picks the first one.
            takeTargets();
            const QString folder = m_repository->path();
            // A second step and not a parallel one, because the commits are read from the
            // repository's path, which is known only after the first answer.
            m_services.git.async<QList<GitCommit>>(
                this,
                [folder](const sites::GitCommandRunner& git) { return git.getRecentCommits(folder, 20); },
                [this, load](QList<GitCommit> commits) {
                    commitsLoaded(load, std::move(commits));
                });
        });
}

void DeploymentView::commitsLoaded(const JobTracker::Ticket& load, QList<GitCommit> commits) {
    if (load.isStale())
        return;
    m_commits = std::move(commits);
    // The choice is made before refresh(), so that the rows, the Deploy button and the target
    // screen are drawn for the same target.
    if (!m_selectedTarget && !m_targets.isEmpty())
        m_selectedTarget = m_targets.first();
    setLoading(false);
    refresh();
    followManager(); // the repository's own path is known now
    emit loaded();
}

void DeploymentView::refresh() {
    m_content->setCurrentIndex(m_repository ? RepositoryPage : NoRepositoryPage);
    // The methods below read *m_repository, so they must not run without one.
    if (!m_repository)
        return;
    refreshRepositoryCard();
    refreshTargetsCard();
    refreshDeployButton();
    refreshTargetScreen();
}

void DeploymentView::refreshRepositoryCard() {
    // The rows are rebuilt from nothing on each refresh; without clearing, they would pile up
    // under the old ones.
    clearLayout(m_repositoryRows);
    QWidget* box = m_repositoryRows->parentWidget();
    auto addRow = [&](const QString& label, QLabel* value) {
        QHBoxLayout* row = makeValueRow(label, value);
        m_repositoryRows->addLayout(row);
        // Joins label and value for screen readers, so a branch reads as "Branch: main" and not as
        // a bare "main".
        value->setAccessibleName(label + u' ' + value->text());
    };
    auto* branch = makeValue(m_repository->currentBranch(), box);
    ui::setTextStyle(branch, ui::TextStyle::Caption);
    addRow(tr("Branch:"), branch);
    if (const auto& last = m_repository->lastCommit())
        addRow(tr("Last Commit:"), makeMonospaced(last->shortHash(), 12, box));
    const bool clean = m_repository->isClean();
    auto* status = ui::makeLabel(clean ? tr("Clean") : tr("Modified"), ui::TextStyle::Caption, box);
    setColor(status, ui::namedColor(clean ? ui::NamedColor::Green : ui::NamedColor::Orange), true);
    addRow(tr("Status:"), status);
}

void DeploymentView::refreshTargetsCard() {
    clearLayout(m_targetRows);
    QWidget* box = m_targetRows->parentWidget();
    // Must be tested before the plain empty case. While the secrets are being read, an empty list
    // does not yet mean that nothing is configured, and the hint to open the settings would be
    // wrong.
    if (m_targets.isEmpty() && m_loadingSecrets) {
        auto* loading = makeValue(tr("Loading…"), box);
        loading->setAccessibleName(tr("Loading deployment targets"));
        m_targetRows->addWidget(loading, 0, Qt::AlignHCenter);
        return;
    }
    if (m_targets.isEmpty()) {
        auto* empty = new QVBoxLayout;
        empty->setSpacing(12);
        empty->setAlignment(Qt::AlignHCenter);
        empty->addWidget(
            makeSymbol(QStringLiteral("server.rack"), ui::namedColor(ui::NamedColor::Blue), 24, box), 0,
            Qt::AlignHCenter);
        empty->addWidget(makeValue(tr("No deployment configured"), box), 0, Qt::AlignHCenter);
        auto* text =
            ui::makeLabel(tr("Configure deployment for this site in the Settings tab to enable Kamal or "
                             "Hatchbox deployments."),
                          ui::TextStyle::Caption, box, true);
        text->setWordWrap(true);
        text->setAlignment(Qt::AlignCenter);
        empty->addWidget(text);
        auto* open = ui::makeButton(tr("Open Settings"), ui::ButtonKind::Prominent, box);
        ui::setSmallControl(open);
        connect(open, &QPushButton::clicked, this, &DeploymentView::openSiteSettings);
        empty->addWidget(open, 0, Qt::AlignHCenter);
        m_targetRows->addLayout(empty);
        return;
    }
    for (const DeploymentTarget& target : m_targets) {
        // Compared by id, because m_selectedTarget is a copy and m_targets is read anew from the
        // site. A target whose name has changed still counts as the selected one.
        const bool selected = m_selectedTarget && m_selectedTarget->id == target.id;
        auto* row = new DeploymentTargetRow(target, selected, box);
        // Queued: the redraw that follows a choice replaces the row that was pressed.
        connect(
            row, &QPushButton::clicked, this, [this, target] { selectTarget(target); }, Qt::QueuedConnection);
        m_targetRows->addWidget(row);
    }
}

void DeploymentView::refreshDeployButton() {
    m_deployButton->setVisible(m_selectedTarget.has_value());
    if (!m_selectedTarget)
        return;
    const QString title = tr("Deploy ") + m_selectedTarget->name;
    m_deployButton->setText(title);
    m_deployButton->setAccessibleName(title);
    // Off while a deployment of this repository runs, and also when no commits are loaded, whether
    // they are still on their way or the repository has none. showDeploymentDialog() relies on
    // this state as its own guard.
    m_deployButton->setEnabled(!m_deploying && !m_commits.isEmpty());
}

void DeploymentView::refreshTargetScreen() {
    const std::optional<QUuid> wanted =
        m_selectedTarget ? std::optional<QUuid>(m_selectedTarget->id) : std::optional<QUuid>();
    // refresh() runs often, and rebuilding the same screen would throw away its state, such as the
    // scroll position. m_screenBuilt is needed for the first call: with no target selected, both
    // ids are empty and equal although no screen exists yet.
    if (m_screenBuilt && wanted == m_shownTargetId)
        return;
    if (m_targetScreen) {
        m_rightPane->removeWidget(m_targetScreen);
        // deleteLater() keeps the old screen alive until control is back in the event loop. Hiding
        // it at once keeps it from showing beside its successor, as it is no longer in the layout.
        m_targetScreen->hide();
        m_targetScreen->deleteLater();
    }
    QWidget* pane = m_rightPane->parentWidget();
    if (!m_selectedTarget) {
        // Without a target the pane shows the repository's history. It brings its own scrolling
        // list, so unlike the target screens it is not wrapped in a scroll area.
        m_targetScreen = new DeploymentHistoryView(m_services, m_repository, pane);
    } else {
        // The kind is matched by its raw string; one that is neither of the two gets the generic
        // screen.
        const QString kind = m_selectedTarget->type.rawValue;
        QWidget* screen = nullptr;
        if (kind == u"kamal")
            screen = new KamalDeploymentView(*m_repository, *m_selectedTarget, m_services);
        else if (kind == u"hatchbox")
            screen = new HatchboxDeploymentView(*m_repository, *m_selectedTarget, m_services);
        else
            screen = new GenericDeploymentView(*m_repository, *m_selectedTarget);
        auto* scroll = new QScrollArea(pane);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        // The screens are created without a parent; setWidget() makes the scroll area their owner,
        // so deleting it deletes the screen too.
        scroll->setWidget(screen);
        m_targetScreen = scroll;
    }
    m_rightPane->addWidget(m_targetScreen, 1);
    m_shownTargetId = wanted;
    m_screenBuilt = true;
}

void DeploymentView::selectTarget(const DeploymentTarget& target) {
    // Choosing the target that is already selected redraws the cards but keeps its screen, since
    // the id does not change.
    m_selectedTarget = target;
    refresh();
}

void DeploymentView::showDeploymentDialog() {
    if (!m_selectedTarget || !m_deployButton->isEnabled())
        return;
    // The sheet is offered the repository's last commit; m_commits only decides whether the button
    // is enabled.
    std::optional<GitCommit> commit = m_repository ? m_repository->lastCommit() : std::nullopt;
    if (!commit)
        return; // nothing to deploy: the sheet would be empty
    auto* sheet = new DeploymentConfirmationSheet(*m_selectedTarget, *commit, m_repository, this);
    // The sheet calls back later, when the user decides, so the callback checks that the view
    // still exists.
    QPointer<DeploymentView> self(this);
    sheet->setOnDeploy([self](const DeploymentRecord& record) {
        if (self)
            self->deploy(record);
    });
    sheet->open();
}

void DeploymentView::deploy(const DeploymentRecord& record) {
    QPointer<DeploymentView> self(this);
    // The card and the button follow the manager's active deployments (followManager).
    m_services.manager.deploy(record.target, record.commit, record.repository, this,
                              [self](Result<DeploymentRecord, DeploymentError> outcome) {
                                  if (!self)
                                      return;
                                  if (!outcome)
                                      SystemLog::log(QStringLiteral("Deployment failed: ") +
                                                     outcome.error().description());
                                  // The signal carries true only for an outcome that holds a
                                  // record with status Success. A record with another status gives
                                  // false without a log entry, as the entry above is written for
                                  // errors alone.
                                  emit self->deploymentFinished(outcome &&
                                                                outcome.value().status == DeploymentStatus::Success);
                              });
}

void DeploymentView::followLog(const QUuid& id, const QStringList& lines) {
    // The manager's signal carries the id of the deployment the lines belong to, and lines of
    // others are ignored. m_liveDeployment keeps its value after the end, so late lines of the
    // last run are still added.
    if (id == m_liveDeployment)
        m_liveCard->appendLines(lines);
}

// The running deployment of this repository, whoever started it: its log so far and from now on,
// with Deploy off and Cancel on; when it ends, its outcome, and the card folds to its title.
void DeploymentView::followManager() {
    // Until the repository is loaded, the site's folder is the only path to ask for.
    // commitsLoaded() calls this method again because the repository's path can differ from it.
    const QString path = m_repository ? m_repository->path() : m_projectPath;
    const auto running = m_services.manager.activeDeployment(path);
    if (running) {
        // The card is started afresh only for a run it does not show yet. Suppose run A appears:
        // its log so far is loaded once, and a further signal while A runs changes nothing here,
        // as new lines come through followLog().
        if (running->id != m_liveDeployment || !m_deploying) {
            m_liveDeployment = running->id;
            m_liveCard->showRunning(m_services.manager.liveLog(running->id));
        }
        m_deploying = true;
    } else if (m_deploying) {
        // Cleared first, so the end is handled once; a later signal with nothing running skips
        // this branch.
        m_deploying = false;
        // Stays Failed if the ended run is not in the history. The manager therefore has to record
        // it before it reports the change, or the card shows the wrong outcome.
        DeploymentStatus status = DeploymentStatus::Failed;
        for (const DeploymentRecord& record : m_services.manager.deploymentHistory())
            if (record.id == m_liveDeployment) {
                status = record.status;
                break;
            }
        m_liveCard->showFinished(status);
    }
    if (m_repository)
        refreshDeployButton();
}

LogLinesView* DeploymentView::liveLog() const {
    return m_liveCard->log();
}

bool DeploymentView::isLiveLogExpanded() const {
    return m_liveCard->isExpanded();
}

void DeploymentView::cancelDeployment() {
    if (!m_deploying)
        return;
    QPointer<DeploymentView> self(this);
    // The id is fixed when the question is asked. If that run ends and another starts before the
    // user confirms, the request still names the run the question was about.
    const QUuid id = m_liveDeployment;
    ui::MessageBox::confirm(this, tr("Cancel Deployment?"),
                            tr("The running deployment stops now. What it has done on the servers so far is "
                               "not undone."),
                            tr("Cancel Deployment"), true, [self, id](bool confirmed) {
                                if (!self || !confirmed)
                                    return;
                                // The card is told only when the manager accepts the request. Its
                                // final state comes later through followManager(), once the run is
                                // no longer active.
                                if (self->m_services.manager.cancelDeployment(id))
                                    self->m_liveCard->cancelSent();
                            });
}

void DeploymentView::initializeGitRepository() {
    const QString path = m_projectPath;
    m_services.git.async<sites::GitCommandResult>(
        this,
        [path](const sites::GitCommandRunner& git) {
            return git.runGitCommand({QStringLiteral("init")}, path);
        },
        [this](sites::GitCommandResult result) {
            // Success starts a full load, which moves on to the repository page once the new
            // repository is found. On failure the page stays as it is, with the button still there
            // to try again.
            if (result.success)
                loadRepository();
        });
}

// Climbs the parent chain and stops at the nearest host. If there is none above this view, nothing
// happens.
void DeploymentView::openSiteSettings() {
    // The tab is hosted by the site page's tab host; its Settings tab is where targets are set up.
    for (QWidget* ancestor = parentWidget(); ancestor; ancestor = ancestor->parentWidget())
        if (auto* host = qobject_cast<sites::views::SiteTabHost*>(ancestor)) {
            host->select(SiteDetailTab::Settings);
            return;
        }
}

} // namespace velmora::deploy::views
