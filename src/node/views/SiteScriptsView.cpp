/*
 * Shows a project's scripts, reads them from disk and runs them, with the slow work on task owners
 * and the results posted back to the view. State lives in a few members (loading flag, error,
 * scripts, search text, running names); whatever changes one of them calls refresh, which brings
 * the model, the buttons and the visible page in line. A run goes from runScript to a worker, and
 * its posted result clears the running mark, stores the text and opens the output sheet. Workers
 * get copied values and a guarded pointer, never the bare view.
 */
#include "node/views/SiteScriptsView.h"

#include "models/ProjectSite.h"
#include "models/RuntimeEnvironment.h"
#include "node/views/ScriptListModel.h"
#include "node/views/ScriptOutputSheet.h"
#include "node/views/ScriptRowDelegate.h"
#include "platform/MainThread.h"
#include "platform/views/SymbolIcons.h"
#include "ui/RowButtons.h"
#include "ui/SearchBar.h"
#include "ui/Theme.h"
#include "ui/Widgets.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace velmora::node::views {

namespace {

// Positions in m_content. The constructor must add its pages in this order, since refresh picks
// them by number.
enum Page { LoadingPage, ErrorPage, NoScriptsPage, NoMatchPage, ListPage };

} // namespace

SiteScriptsView::SiteScriptsView(ProjectSite& site, std::function<QString()> runtimeInstallRoot, QWidget* parent)
    : QWidget(parent)
    , m_site(&site)
    , m_projectPath(site.projectPath())
    , m_installRoot(std::move(runtimeInstallRoot))
    , m_model(new ScriptListModel(this)) {
    setAccessibleName(site.name() + QStringLiteral(" Scripts"));
    setWindowTitle(site.name() + QStringLiteral(" Scripts"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildHeader());
    layout->addWidget(ui::makeDivider(this));
    m_content = new QStackedWidget(this);
    m_content->addWidget(ui::makeLoadingPage(QStringLiteral("Loading scripts..."), m_content));
    m_errorPage = new QWidget(m_content);
    m_content->addWidget(m_errorPage);
    m_content->addWidget(new ui::EmptyState(QStringLiteral("terminal"), QStringLiteral("No Scripts Found"),
                                            QStringLiteral("No scripts found in package.json"), m_content));
    m_content->addWidget(new ui::EmptyState(QStringLiteral("magnifyingglass"), QStringLiteral("No Matching Scripts"),
                                            QStringLiteral("No scripts match your search"), m_content));
    m_content->addWidget(buildList());
    layout->addWidget(m_content, 1);
    // Comes last because refresh touches widgets from both build functions as well as the stack.
    refresh();
}

QWidget* SiteScriptsView::buildHeader() {
    auto* header = new QFrame(this);
    header->setObjectName(QStringLiteral("HeaderBar"));
    auto* column = new QVBoxLayout(header);
    column->setSpacing(8);
    auto* top = new QHBoxLayout;
    auto* names = new QVBoxLayout;
    names->addWidget(ui::makeLabel(m_site->name(), ui::TextStyle::Title2, header));
    names->addWidget(ui::makeLabel(QStringLiteral("Package Scripts"), ui::TextStyle::Headline, header, true));
    top->addLayout(names);
    top->addStretch();
    m_refresh = ui::makeButton(QStringLiteral("Refresh"), ui::ButtonKind::Bordered, header);
    connect(m_refresh, &QPushButton::clicked, this, &SiteScriptsView::loadScripts);
    top->addWidget(m_refresh);
    m_busy = new QProgressBar(header);
    // An empty range makes the bar show endless activity instead of a percentage.
    m_busy->setRange(0, 0);
    m_busy->setMaximumWidth(60);
    m_busy->setAccessibleName(QStringLiteral("Loading"));
    top->addWidget(m_busy);
    column->addLayout(top);

    auto* middle = new QHBoxLayout;
    m_searchBar = new ui::SearchBar(QStringLiteral("Search scripts..."), header);
    m_searchBar->setMaximumWidth(300);
    connect(m_searchBar, &ui::SearchBar::textChanged, this, &SiteScriptsView::setSearchText);
    middle->addWidget(m_searchBar, 1);
    middle->addStretch();
    auto* icon = new QLabel(header);
    icon->setPixmap(SymbolIcons::icon(QStringLiteral("terminal.fill"), ui::namedColor(ui::NamedColor::Green))
                        .pixmap(14, 14));
    middle->addWidget(icon);
    m_manager = ui::makeLabel(QString(), ui::TextStyle::Caption, header, true);
    middle->addWidget(m_manager);
    column->addLayout(middle);
    auto* project = ui::makeLabel(QStringLiteral("Project: ") + m_projectPath, ui::TextStyle::Caption, header, true);
    project->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    column->addWidget(project);
    return header;
}

QWidget* SiteScriptsView::buildList() {
    auto* page = new QWidget(m_content);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    m_list = new QListView(page);
    m_list->setAccessibleName(QStringLiteral("Scripts"));
    m_list->setModel(m_model);
    auto* delegate = new ScriptRowDelegate(m_list);
    m_list->setItemDelegate(delegate);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    const auto runCurrent = [this] {
        if (const PackageScript* script = m_model->scriptAt(m_list->currentIndex()))
            runScript(script->name);
    };
    connect(delegate, &ScriptRowDelegate::runClicked, this, [this](const QModelIndex& index) {
        if (const PackageScript* script = m_model->scriptAt(index))
            runScript(script->name);
    });
    ui::activateOnReturn(m_list, runCurrent);
    layout->addWidget(m_list, 1);
    auto* actions = new QHBoxLayout;
    actions->setContentsMargins(12, 6, 12, 6);
    actions->addStretch();
    m_rowRun = ui::makeButton(QStringLiteral("Run"), ui::ButtonKind::Bordered, page);
    ui::setSmallControl(m_rowRun);
    connect(m_rowRun, &QPushButton::clicked, this, runCurrent);
    // Must follow setModel, which gives the list a new selection model; a connection made earlier
    // would be to the old one.
    connect(m_list->selectionModel(), &QItemSelectionModel::currentChanged, this, &SiteScriptsView::refresh);
    actions->addWidget(m_rowRun);
    layout->addLayout(actions);
    return page;
}

void SiteScriptsView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spontaneous events come from the window system, such as restoring a minimized window. Only a
    // show from within the application reads the scripts again.
    if (!event->spontaneous())
        loadScripts();
}

PackageManager SiteScriptsView::packageManager() const {
    return requestFor(QString()).packageManager;
}

// Without a site or a Node.js runtime the request falls back to npm and leaves PATH alone. The
// site is asked anew each time, so a changed runtime counts from the next refresh or run.
ScriptRunRequest SiteScriptsView::requestFor(const QString& name) const {
    ScriptRunRequest request{m_projectPath, name, PackageManager::Npm, std::nullopt};
    if (const RuntimeEnvironment* node = m_site ? m_site->nodeRuntime() : nullptr) {
        const RuntimeSnapshot snapshot = RuntimeSnapshot::of(*node, m_installRoot ? m_installRoot() : QString());
        request.packageManager = snapshot.packageManager.value_or(PackageManager::Npm);
        request.nodeBinPath = snapshot.nodeBinPath;
    }
    return request;
}

// The order decides: loading hides an earlier error, and an error hides scripts still held from an
// earlier read. The last test asks the model, which holds only the rows that passed the search, so
// scripts with no rows means no match.
SiteScriptsView::State SiteScriptsView::state() const {
    if (m_loading)
        return State::Loading;
    if (m_error)
        return State::Error;
    if (m_scripts.isEmpty())
        return State::NoScripts;
    return m_model->rowCount() == 0 ? State::NoMatch : State::List;
}

void SiteScriptsView::loadScripts() {
    if (m_loading)
        return;
    m_loading = true;
    m_error.reset();
    const JobTracker::Ticket job = m_readJobs.start();
    refresh();
    QPointer<SiteScriptsView> guard(this);
    m_loads.async([guard, job, path = m_projectPath] {
        auto loaded = loadPackageScripts(path);
        postTo(guard, [job, loaded = std::move(loaded)](SiteScriptsView& view) {
            if (job.isStale())
                return;
            if (loaded.ok())
                view.m_scripts = loaded.value();
            else
                view.m_error = loaded.error(); // the scripts read before stay
            view.m_loading = false;
            view.refresh();
            emit view.scriptsLoaded();
        });
    });
}

void SiteScriptsView::setSearchText(const QString& text) {
    m_search = text;
    // The search bar calls this method on each change, so setting its text can lead back here; the
    // comparison ends that loop.
    if (m_searchBar->text() != text)
        m_searchBar->setText(text);
    refresh();
}

void SiteScriptsView::runScript(const QString& name) {
    if (m_running.contains(name))
        return;
    // Marked before the work starts, so a second call for the same name returns early. Scripts
    // with other names may run at the same time.
    m_running.insert(name);
    m_model->setRunning(m_running);
    refresh();
    QPointer<SiteScriptsView> guard(this);
    auto cancelled = m_runs.cancelledFlag();
    // requestFor runs here, on the calling thread, so the worker never touches the site. The
    // node:: prefix is needed because the bare name would find this method.
    m_runs.async([guard, cancelled, request = requestFor(name)] {
        const ScriptRunOutcome outcome = node::runScript(request, cancelled);
        postTo(guard, [name = request.scriptName, text = outcome.shownText()](SiteScriptsView& view) {
            view.m_running.remove(name);
            view.m_model->setRunning(view.m_running);
            // Stored before showOutput, which reads the text from m_output; a later run of the
            // same script replaces it.
            view.m_output.insert(name, text);
            view.refresh();
            view.showOutput(name);
            emit view.scriptFinished(name);
        });
    });
}

ScriptOutputSheet* SiteScriptsView::outputSheet() const {
    return m_sheet.data();
}

void SiteScriptsView::showOutput(const QString& name) {
    // The sheet deletes itself on closing and m_sheet then turns null, so the next output gets a
    // new sheet. One still open is reused.
    if (!m_sheet) {
        m_sheet = new ScriptOutputSheet(this);
        m_sheet->setAttribute(Qt::WA_DeleteOnClose);
    }
    m_sheet->setOutput(name, m_output.value(name));
    m_sheet->open();
}

void SiteScriptsView::showError() {
    auto* state = new ui::EmptyState(QStringLiteral("exclamationmark.triangle"), QStringLiteral("Error Loading Scripts"),
                                     *m_error, m_content);
    connect(state->addAction(QStringLiteral("Retry")), &QPushButton::clicked, this, &SiteScriptsView::loadScripts);
    // Inserting at 1 moves the old page to 2 and the later ones up by one; removing the old page
    // brings them back to their numbers. removeWidget does not delete, hence the deleteLater.
    // m_error must be set on entry.
    m_content->insertWidget(ErrorPage, state);
    m_content->removeWidget(m_errorPage);
    m_errorPage->deleteLater();
    m_errorPage = state;
}

void SiteScriptsView::refresh() {
    const PackageManager manager = packageManager();
    m_manager->setText(QStringLiteral("Package Manager: ") + displayName(manager));
    m_refresh->setEnabled(!m_loading);
    m_busy->setVisible(m_loading);
    // Kept by name because a model reset invalidates the current index.
    const QString current = m_model->scriptAt(m_list->currentIndex()) ? m_model->scriptAt(m_list->currentIndex())->name
                                                                      : QString();
    const QList<PackageScript> shown = filterScripts(m_scripts, m_search);
    // Compares ids in order and resets only on a difference, so an unchanged list keeps its
    // current row and scroll position.
    bool sameList = shown.size() == m_model->rowCount();
    for (qsizetype i = 0; sameList && i < shown.size(); ++i)
        sameList = shown[i].id == m_model->scriptAt(m_model->index(int(i)))->id;
    if (!sameList) {
        m_model->setScripts(shown, manager);
        // A name that is filtered out gives an invalid index, so no row is current and Run is
        // disabled. This call can emit currentChanged and enter refresh again; the model already
        // matches by then, so it goes no deeper.
        m_list->setCurrentIndex(m_model->indexOf(current));
    }
    const PackageScript* selected = m_model->scriptAt(m_list->currentIndex());
    m_rowRun->setEnabled(selected && !m_running.contains(selected->name));
    // Read after the model is updated, since state() counts its rows.
    switch (state()) {
    case State::Loading: m_content->setCurrentIndex(LoadingPage); break;
    case State::Error:
        if (auto* shownError = qobject_cast<ui::EmptyState*>(m_errorPage); !shownError || shownError->description() != *m_error)
            showError();
        m_content->setCurrentIndex(ErrorPage);
        break;
    case State::NoScripts: m_content->setCurrentIndex(NoScriptsPage); break;
    case State::NoMatch: m_content->setCurrentIndex(NoMatchPage); break;
    case State::List: m_content->setCurrentIndex(ListPage); break;
    }
}

} // namespace velmora::node::views
