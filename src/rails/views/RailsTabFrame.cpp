/*
 * Runs the load cycle of a command-driven tab and picks the page that fits its outcome. Coming on
 * screen, Refresh and Retry all end in load(); the subclass answers in startLoad() through
 * fetch(), and beginLoad() and finishLoad() bracket the worker's run. The loading flag, the error
 * and the subclass's hasData() and hasMatches() decide state(), which refresh() turns into the
 * visible page. The worker gets copied site values and shares the atomic cancel flag with the main
 * thread.
 */
#include "rails/views/RailsTabFrame.h"

#include "models/ProjectSite.h"
#include "ui/RowButtons.h"
#include "ui/Widgets.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QShowEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace velmora::rails::views {

namespace {
// The values are indexes into m_pages, so the constructor must add the pages in this order, and a
// replaced page has to go back to its own index.
enum Page { LoadingPage, ErrorPage, EmptyPage, NoMatchPage, ContentPage };
}

RailsTabFrame::RailsTabFrame(ProjectSite& site, const RailsScreenServices& services, Texts texts,
                             QWidget* parent)
    : QWidget(parent)
    , m_site(&site)
    , m_projectPath(site.projectPath())
    , m_services(services)
    , m_texts(std::move(texts)) {
    // Reads m_texts because the texts parameter has been moved from by now.
    setWindowTitle(site.name() + m_texts.navigationSuffix);
    setAccessibleName(site.name() + m_texts.navigationSuffix);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildHeader());
    layout->addWidget(ui::makeDivider(this));
    m_pages = new QStackedWidget(this);
    m_pages->addWidget(ui::makeLoadingPage(m_texts.loading, m_pages));
    // An empty widget holds index 1 until showError() puts the first error there.
    m_errorPage = new QWidget(m_pages);
    m_pages->addWidget(m_errorPage);
    m_pages->addWidget(
        new ui::EmptyState(m_texts.emptySymbol, m_texts.emptyTitle, m_texts.emptyDescription, m_pages));
    m_pages->addWidget(new ui::EmptyState(QStringLiteral("magnifyingglass"), m_texts.noMatchTitle,
                                          m_texts.noMatchDescription, m_pages));
    m_contentPage = new QWidget(m_pages);
    m_pages->addWidget(m_contentPage);
    layout->addWidget(m_pages, 1);
}

RailsTabFrame::~RailsTabFrame() {
    // Leaving the site page stops what the tab started; the owner then waits for the workers.
    if (m_loadCancel)
        *m_loadCancel = true;
}

QWidget* RailsTabFrame::buildHeader() {
    auto* header = new QFrame(this);
    header->setObjectName(QStringLiteral("HeaderBar"));
    auto* column = new QVBoxLayout(header);
    column->setSpacing(8);
    auto* top = new QHBoxLayout;
    top->addWidget(ui::makeLabel(m_texts.title, ui::TextStyle::Title2, header));
    top->addStretch();
    m_refresh = ui::makeButton(QStringLiteral("Refresh"), ui::ButtonKind::Bordered, header);
    connect(m_refresh, &QPushButton::clicked, this, &RailsTabFrame::load);
    top->addWidget(m_refresh);
    m_busy = new QProgressBar(header);
    m_busy->setRange(0, 0);
    m_busy->setMaximumWidth(60);
    m_busy->setAccessibleName(QStringLiteral("Working"));
    top->addWidget(m_busy);
    m_cancel = ui::makeButton(QStringLiteral("Cancel"), ui::ButtonKind::Bordered, header);
    m_cancel->setToolTip(QStringLiteral("Stop the running command"));
    connect(m_cancel, &QPushButton::clicked, this, &RailsTabFrame::cancelRunning);
    top->addWidget(m_cancel);
    column->addLayout(top);
    m_filters = new QHBoxLayout;
    column->addLayout(m_filters);
    auto* bottom = new QHBoxLayout;
    auto* project =
        ui::makeLabel(QStringLiteral("Project: ") + m_projectPath, ui::TextStyle::Caption, header, true);
    project->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    bottom->addWidget(project);
    bottom->addStretch();
    m_info = ui::makeLabel(QString(), ui::TextStyle::Caption, header, true);
    bottom->addWidget(m_info);
    column->addLayout(bottom);
    return header;
}

void RailsTabFrame::setContent(QWidget* content) {
    // Inserting at index 4 pushes the old page to 5, and removing that one leaves five pages
    // again. The old page is deleted, so content must be a different widget.
    m_pages->insertWidget(ContentPage, content);
    m_pages->removeWidget(m_contentPage);
    m_contentPage->deleteLater();
    m_contentPage = content;
}

QWidget* RailsTabFrame::contentParent() const {
    return m_pages;
}

RailsSiteValues RailsTabFrame::siteValues() const {
    // The site can be gone before the tab, which m_site then shows as null; the copied path still
    // names the project.
    if (!m_site)
        return {m_projectPath, std::nullopt, std::nullopt};
    return RailsSiteValues::of(*m_site, m_services.installRoot ? m_services.installRoot() : QString());
}

void RailsTabFrame::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spontaneous shows come from the window system, such as restoring a minimised window, and do
    // not run the command again. A show made by the application does, so returning to a hidden tab
    // reloads it.
    if (!event->spontaneous())
        load();
}

void RailsTabFrame::load() {
    startLoad();
}

std::shared_ptr<std::atomic<bool>> RailsTabFrame::beginLoad() {
    if (m_loadCancel)
        *m_loadCancel = true; // the newer load overtakes it
    m_loadCancel = std::make_shared<std::atomic<bool>>(false);
    // fetch() takes its own job after this call returns, so the order there must stay: cancel the
    // old ones first, then ask for the latest.
    m_loadJobs.cancel(); // and its result no longer counts
    m_loading = true;
    m_error.reset();
    refresh();
    return m_loadCancel;
}

void RailsTabFrame::finishLoad() {
    // A stale result returns in fetch() before it gets here, so an overtaken run cannot clear the
    // loading flag or the cancel flag of its successor.
    m_loading = false;
    m_loadCancel.reset();
    refresh();
    emit loaded();
}

void RailsTabFrame::cancelRunning() {
    // Only asks the command to stop: m_loading stays set until the worker returns and its outcome
    // arrives through finishLoad().
    if (m_loadCancel)
        *m_loadCancel = true;
    cancelRuns();
}

RailsTabFrame::State RailsTabFrame::state() const {
    if (m_loading)
        return State::Loading;
    if (m_error)
        return State::Error;
    // Asked before hasMatches(), so a listing without rows reports Empty even when a filter is
    // set.
    if (!hasData())
        return State::Empty;
    return hasMatches() ? State::Content : State::NoMatch;
}

void RailsTabFrame::showError() {
    auto* error =
        new ui::EmptyState(QStringLiteral("exclamationmark.triangle"), m_texts.errorTitle, *m_error, m_pages);
    connect(error->addAction(QStringLiteral("Retry")), &QPushButton::clicked, this, &RailsTabFrame::load);
    addErrorActions(error);
    // The new page takes index 1 and moves the old one to 2; removing the old one brings the later
    // pages back to their enum values.
    m_pages->insertWidget(ErrorPage, error);
    m_pages->removeWidget(m_errorPage);
    m_errorPage->deleteLater();
    m_errorPage = error;
}

// Calls pure virtual methods through state(), so it must not run from this class's constructor.
void RailsTabFrame::refresh() {
    m_refresh->setEnabled(!m_loading);
    m_busy->setVisible(m_loading || hasRuns());
    m_cancel->setVisible(m_loading || hasRuns());
    // Comes before state() is asked, so what the subclass updates here already counts for the
    // choice of page.
    refreshContent();
    switch (state()) {
    case State::Loading:
        m_pages->setCurrentIndex(LoadingPage);
        break;
    case State::Error:
        // The first error finds the empty widget, the cast gives null and a page is built. Later,
        // the same message keeps the page and its buttons, and a different one rebuilds it.
        if (auto* shown = qobject_cast<ui::EmptyState*>(m_errorPage);
            !shown || shown->description() != *m_error)
            showError();
        m_pages->setCurrentIndex(ErrorPage);
        break;
    case State::Empty:
        m_pages->setCurrentIndex(EmptyPage);
        break;
    case State::NoMatch:
        m_pages->setCurrentIndex(NoMatchPage);
        break;
    case State::Content:
        m_pages->setCurrentIndex(ContentPage);
        break;
    }
}

} // namespace velmora::rails::views
