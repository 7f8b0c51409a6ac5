/*
 * Builds a site's repository page and keeps it in step with three values: the loading flag, the
 * error text and the loaded record. state() ranks them and refresh() turns the result into visible
 * widgets, so code that changes one of them calls refresh() afterwards. Git work runs through
 * startOwned, and its callbacks store the outcome before they emit a signal. Fetch, pull and init
 * do not change the record themselves; when they succeed they start a new load. The tab view is
 * made once a repository is known and is kept across reloads.
 */
#include "git/views/RepositoryView.h"

#include "git/OwnedWork.h"
#include "git/RepositoryOperations.h"
#include "git/views/BranchesView.h"
#include "git/views/CommitHistoryView.h"
#include "git/views/StatusView.h"
#include "platform/views/SymbolIcons.h"
#include "ui/RowButtons.h"
#include "ui/Theme.h"
#include "ui/Widgets.h"

#include <QButtonGroup>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace velmora::git::views {

namespace {

// These values are indexes into m_main, so their order must match the order in which the
// constructor adds the pages.
enum Page { LoadingPage, ErrorPage, NoRepositoryPage, RepositoryPage };

QString tabSymbol(RepositoryView::Tab tab) {
    switch (tab) {
    case RepositoryView::Tab::Commits: return QStringLiteral("clock.arrow.circlepath");
    case RepositoryView::Tab::Branches: return QStringLiteral("arrow.triangle.branch");
    case RepositoryView::Tab::Status: return QStringLiteral("checkmark.circle");
    }
    // Reached only by a value outside the enum. The switch has no default, so compilers can warn
    // when a new tab is added without a symbol.
    return {};
}

QLabel* symbolLabel(const QString& symbol, QWidget* parent) {
    auto* label = new QLabel(parent);
    // The pixmap is drawn once, in the secondary text colour of the theme in use when the label is
    // made.
    label->setPixmap(SymbolIcons::icon(symbol, ui::currentColors().secondaryText).pixmap(14, 14));
    return label;
}

} // namespace

QString title(RepositoryView::Tab tab) {
    switch (tab) {
    case RepositoryView::Tab::Commits: return QStringLiteral("Commits");
    case RepositoryView::Tab::Branches: return QStringLiteral("Branches");
    case RepositoryView::Tab::Status: return QStringLiteral("Status");
    }
    return {};
}

RepositoryView::RepositoryView(QString siteName, QString projectPath, const GitScreenServices& services,
                               QWidget* parent)
    : QWidget(parent)
    , m_name(std::move(siteName))
    , m_projectPath(std::move(projectPath))
    , m_services(services) {
    setAccessibleName(m_name + QStringLiteral(" Repository"));
    setWindowTitle(m_name + QStringLiteral(" Repository"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildHeader());
    layout->addWidget(ui::makeDivider(this));
    m_main = new QStackedWidget(this);
    m_main->addWidget(ui::makeLoadingPage(QStringLiteral("Loading repository..."), m_main));
    // The empty widget holds index 1, so the two pages added after it get the indexes that Page
    // gives them. showError() later swaps it out.
    m_main->addWidget(new QWidget(m_main)); // the error state, made with its text
    auto* none = new ui::EmptyState(QStringLiteral("folder.badge.gearshape"), QStringLiteral("No Git Repository"),
                                    QStringLiteral("This project is not a Git repository or Git is not initialized"),
                                    m_main);
    connect(none->addAction(QStringLiteral("Initialize Git Repository")), &QPushButton::clicked, this,
            &RepositoryView::initializeRepository);
    m_main->addWidget(none);
    m_main->addWidget(buildRepositoryPage());
    layout->addWidget(m_main, 1);
    // This comes last because refresh() writes to the header labels and the page stack. Nothing is
    // loading, failed or loaded yet, so it picks the "No Git Repository" page, which stays until
    // the first show starts a load.
    refresh();
}

QWidget* RepositoryView::buildHeader() {
    auto* header = new QFrame(this);
    header->setObjectName(QStringLiteral("HeaderBar"));
    auto* column = new QVBoxLayout(header);
    column->setSpacing(12);
    auto* titleRow = new QHBoxLayout;
    auto* names = new QVBoxLayout;
    names->addWidget(ui::makeLabel(m_name, ui::TextStyle::Title2, header));
    names->addWidget(ui::makeLabel(QStringLiteral("Git Repository"), ui::TextStyle::Headline, header, true));
    titleRow->addLayout(names);
    titleRow->addStretch();
    m_fetch = ui::makeButton(QStringLiteral("Fetch"), ui::ButtonKind::Bordered, header);
    m_pull = ui::makeButton(QStringLiteral("Pull"), ui::ButtonKind::Prominent, header);
    m_refresh = ui::makeButton(QStringLiteral("Refresh"), ui::ButtonKind::Bordered, header);
    for (QPushButton* button : {m_fetch, m_pull, m_refresh})
        titleRow->addWidget(button);
    connect(m_fetch, &QPushButton::clicked, this, &RepositoryView::fetchRepository);
    connect(m_pull, &QPushButton::clicked, this, &RepositoryView::pullRepository);
    connect(m_refresh, &QPushButton::clicked, this, &RepositoryView::loadRepository);
    column->addLayout(titleRow);

    m_info = buildInfoRow(header);
    column->addWidget(m_info);

    auto* project = ui::makeLabel(QStringLiteral("Project: ") + m_projectPath, ui::TextStyle::Caption, header, true);
    project->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    column->addWidget(project);
    // Holds the failure text of a fetch or pull. It is hidden at first and again whenever a load,
    // fetch or pull begins.
    m_message = ui::makeLabel(QString(), ui::TextStyle::Caption, header);
    m_message->setWordWrap(true);
    m_message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_message->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(ui::namedColor(ui::NamedColor::Red).name()));
    m_message->hide();
    column->addWidget(m_message);
    return header;
}

QWidget* RepositoryView::buildInfoRow(QWidget* header) {
    m_info = new QWidget(header);
    auto* info = new QHBoxLayout(m_info);
    info->setContentsMargins(0, 0, 0, 0);
    info->setSpacing(16);
    auto* branchItem = new QHBoxLayout;
    branchItem->setSpacing(4);
    branchItem->addWidget(symbolLabel(QStringLiteral("arrow.triangle.branch"), m_info));
    m_branch = ui::makeLabel(QString(), ui::TextStyle::Subheadline, m_info);
    branchItem->addWidget(m_branch);
    info->addLayout(branchItem);
    auto* cleanItem = new QHBoxLayout;
    cleanItem->setSpacing(4);
    m_cleanDot = new ui::StatusDot(ui::namedColor(ui::NamedColor::Green), 8, m_info);
    m_clean = ui::makeLabel(QString(), ui::TextStyle::Subheadline, m_info);
    cleanItem->addWidget(m_cleanDot);
    cleanItem->addWidget(m_clean);
    info->addLayout(cleanItem);
    m_remote = new QWidget(m_info);
    auto* remoteItem = new QHBoxLayout(m_remote);
    remoteItem->setContentsMargins(0, 0, 0, 0);
    remoteItem->setSpacing(4);
    remoteItem->addWidget(symbolLabel(QStringLiteral("network"), m_remote));
    remoteItem->addWidget(ui::makeLabel(QStringLiteral("Remote"), ui::TextStyle::Subheadline, m_remote));
    info->addWidget(m_remote);
    info->addStretch();
    return m_info;
}

QWidget* RepositoryView::buildRepositoryPage() {
    auto* page = new QWidget(m_main);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* picker = new QWidget(page);
    picker->setAccessibleName(QStringLiteral("View"));
    auto* row = new QHBoxLayout(picker);
    row->setSpacing(0);
    row->addStretch();
    m_tabs = new QButtonGroup(this);
    m_tabs->setExclusive(true);
    for (Tab tab : {Tab::Commits, Tab::Branches, Tab::Status}) {
        auto* button = new QToolButton(picker);
        button->setText(title(tab));
        button->setAccessibleName(title(tab));
        button->setIcon(SymbolIcons::icon(tabSymbol(tab)));
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setCheckable(true);
        // The first tab is checked before idToggled is connected below, so building the picker
        // does not call selectTab() while m_tabHost is still null.
        button->setChecked(tab == m_tab);
        button->setFocusPolicy(Qt::StrongFocus);
        button->setMinimumWidth(110);
        // The button's id is the tab's enum value, which the handler below casts back to a Tab.
        m_tabs->addButton(button, int(tab));
        row->addWidget(button);
    }
    row->addStretch();
    connect(m_tabs, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        // A switch in an exclusive group toggles two buttons, the old one off and the new one on;
        // only the second selects a tab.
        if (checked)
            selectTab(Tab(id));
    });
    column->addWidget(picker);
    m_tabHost = new QWidget(page);
    auto* host = new QVBoxLayout(m_tabHost);
    host->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_tabHost, 1);
    return page;
}

// Git is first read when the page is shown, not when it is built. Later shows keep what was
// loaded; from then on a reload comes from Refresh, Retry or a git command that succeeded.
void RepositoryView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!m_loadedOnce) {
        m_loadedOnce = true;
        loadRepository();
    }
}

// The order of the checks is the ranking: loading hides an error, and an error hides a repository.
// During a reload the old record is still in m_repository, yet the state is Loading.
RepositoryView::State RepositoryView::state() const {
    if (m_loading)
        return State::Loading;
    if (m_error)
        return State::Error;
    return m_repository ? State::Repository : State::NoRepository;
}

QString RepositoryView::message() const {
    return m_message->text();
}

// Starts a fresh read of the repository. The old record stays in place until the result arrives,
// so the header goes on showing the last known branch and the tab view survives while the loading
// page is up.
void RepositoryView::loadRepository() {
    m_message->hide();
    m_loading = true;
    m_error.reset();
    // The ticket marks this load as the newest. Pressing Retry or finishing a pull while another
    // load runs makes a second ticket.
    const JobTracker::Ticket load = m_loads.start();
    refresh();
    const sites::GitCommandRunner& git = m_services.git;
    startOwned(
        m_tasks, this, load, [&git, path = m_projectPath] { return git.getRepositoryInfo(path); },
        [](RepositoryView& view, std::optional<sites::GitRepository> repository) {
            // An empty result is not an error: with m_error cleared at the start of the load,
            // state() becomes NoRepository and the page offers to initialize one.
            view.m_repository = std::move(repository);
            view.m_loading = false;
            view.refresh();
            emit view.repositoryLoaded();
        });
}

// Shared by fetch and pull; "what" is used just for the failure text, as in "Pull failed: "
// followed by git's error. Without a loaded repository it does nothing and emits no signal.
void RepositoryView::runRemote(const QString& what, bool pulling) {
    if (!m_repository)
        return;
    m_message->hide();
    const sites::GitCommandRunner& git = m_services.git;
    // The path is copied out of the record here, so the work block never touches m_repository,
    // which a load may replace in the meantime.
    startOwned(
        m_tasks, this,
        [&git, path = m_repository->path(), pulling] { return pulling ? pull(git, path) : fetchAll(git, path); },
        [what](RepositoryView& view, sites::GitCommandResult result) {
            if (result.success) {
                // The reload hides the message and fetches the new branch and clean state.
                // remoteCommandFinished follows once the reload has been started, so listeners
                // that need the new record must wait for repositoryLoaded.
                view.loadRepository();
            } else {
                view.m_message->setText(what + QStringLiteral(" failed: ") + result.error);
                view.m_message->show();
            }
            emit view.remoteCommandFinished(result.success);
        });
}

void RepositoryView::fetchRepository() {
    runRemote(QStringLiteral("Fetch"), false);
}

void RepositoryView::pullRepository() {
    runRemote(QStringLiteral("Pull"), true);
}

// Runs in the project folder, since there is no repository record to take a path from. Success
// goes through loadRepository(), which finds the new repository and emits repositoryLoaded itself.
void RepositoryView::initializeRepository() {
    const sites::GitCommandRunner& git = m_services.git;
    startOwned(
        m_tasks, this, [&git, path = m_projectPath] { return git.runGitCommand({QStringLiteral("init")}, path); },
        [](RepositoryView& view, sites::GitCommandResult result) {
            if (result.success) {
                view.loadRepository();
                return;
            }
            // Setting m_error brings up the error page, whose Retry button loads again and clears
            // the error. repositoryLoaded is emitted here too, so it means that an attempt has
            // ended, not that a repository exists.
            view.m_error = QStringLiteral("Failed to initialize Git repository: ") + result.error;
            view.refresh();
            emit view.repositoryLoaded();
        });
}

// Replaces the tab view with one for the given tab. Without a repository the choice is just
// remembered in m_tab, and showTabView() makes the view after a later load finds one.
void RepositoryView::selectTab(Tab tab) {
    if (tab == m_tab && m_tabView)
        return;
    // m_tab is set before the button is checked, and the old view is deleted after it. Checking
    // the button fires idToggled, which calls this method again; that inner call sees the same tab
    // with a view still present and returns at once.
    m_tab = tab;
    if (QAbstractButton* button = m_tabs->button(int(tab)))
        button->setChecked(true);
    delete m_tabView;
    m_tabView = nullptr;
    showTabView();
}

// Brings the tab area up to date with the record. An existing view is kept and given the new path,
// so a reload does not throw away its state; otherwise the view for m_tab is made. The view must
// therefore always match m_tab, which selectTab() ensures by deleting the old one first.
void RepositoryView::showTabView() {
    if (!m_repository)
        return;
    if (m_tabView) { // a reload hands the new record on and tells the tab nothing else
        if (auto* branches = qobject_cast<BranchesView*>(m_tabView))
            branches->setRepository(m_repository->path(), m_repository->currentBranch());
        else if (auto* status = qobject_cast<StatusView*>(m_tabView))
            status->setRepositoryPath(m_repository->path());
        else if (auto* commits = qobject_cast<CommitHistoryView*>(m_tabView))
            commits->setRepositoryPath(m_repository->path());
        return;
    }
    switch (m_tab) {
    case Tab::Commits: m_tabView = new CommitHistoryView(m_repository->path(), m_services, m_tabHost); break;
    case Tab::Branches:
        m_tabView = new BranchesView(m_repository->path(), m_repository->currentBranch(), m_services, m_tabHost);
        break;
    case Tab::Status: m_tabView = new StatusView(m_repository->path(), m_services, m_tabHost); break;
    }
    m_tabHost->layout()->addWidget(m_tabView);
}

void RepositoryView::showError() {
    // The same error again reuses the page. A different text needs a new page, because the
    // description is passed when the page is made.
    if (m_errorState && m_errorState->description() == *m_error) {
        m_main->setCurrentWidget(m_errorState);
        return;
    }
    QWidget* old = m_main->widget(ErrorPage);
    m_errorState = new ui::EmptyState(QStringLiteral("exclamationmark.triangle"), QStringLiteral("Repository Error"),
                                      *m_error, m_main);
    connect(m_errorState->addAction(QStringLiteral("Retry")), &QPushButton::clicked, this,
            &RepositoryView::loadRepository);
    // Inserting before removing keeps the other indexes right: loading, old, none, repository
    // becomes loading, new, old, none, repository, and then loading, new, none, repository.
    m_main->insertWidget(ErrorPage, m_errorState);
    m_main->removeWidget(old);
    // removeWidget() takes the page out of the stack without deleting it, so it is deleted here.
    old->deleteLater();
    m_main->setCurrentWidget(m_errorState);
}

// Sets the header and the visible page from the current values. The header depends on whether a
// record is held, not on the state, so branch, Fetch and Pull stay visible during a reload; only
// Refresh is disabled while loading.
void RepositoryView::refresh() {
    const bool present = m_repository.has_value();
    m_fetch->setVisible(present);
    m_pull->setVisible(present);
    m_refresh->setEnabled(!m_loading);
    m_info->setVisible(present);
    if (present) {
        const QString& branch = m_repository->currentBranch();
        // A detached head is already a full phrase and is shown as it is, such as "HEAD detached
        // at 1a2b3c4"; a branch named main becomes "Branch: main".
        m_branch->setText(branch.startsWith(QStringLiteral("HEAD detached at ")) ? branch
                                                                                 : QStringLiteral("Branch: ") + branch);
        const bool clean = m_repository->isClean();
        const QColor color = ui::namedColor(clean ? ui::NamedColor::Green : ui::NamedColor::Orange);
        m_cleanDot->setColor(color);
        m_clean->setText(clean ? QStringLiteral("Working directory clean") : QStringLiteral("Working directory modified"));
        m_clean->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(color.name()));
        m_remote->setVisible(m_repository->remoteURL().has_value());
    }
    switch (state()) {
    case State::Loading: m_main->setCurrentIndex(LoadingPage); break;
    case State::Error: showError(); break;
    case State::NoRepository:
        // The view belongs to a repository that is no longer found, so it is dropped and a later
        // load that finds one builds a new view. The loading and error states leave it in place.
        delete m_tabView;
        m_tabView = nullptr;
        m_main->setCurrentIndex(NoRepositoryPage);
        break;
    case State::Repository:
        m_main->setCurrentIndex(RepositoryPage);
        showTabView();
        break;
    }
}

} // namespace velmora::git::views
