/*
 * Shows a repository's commits as a list with the chosen commit's details beside it. Refresh and
 * Load More both end in readPage, which reads through git and hands the page back to the view,
 * where it replaces or extends the model. The cursor that comes with a page is where the next Load
 * More continues, and a fresh load cancels the reads before it. A change of the list's current row
 * leads to select, which swaps the detail pane; a page that arrives while no details are open
 * picks the first row itself.
 */
#include "git/views/CommitHistoryView.h"

#include "git/OwnedWork.h"
#include "git/RepositoryOperations.h"
#include "git/views/CommitDetailView.h"
#include "git/views/CommitListModel.h"
#include "git/views/CommitRowDelegate.h"
#include "ui/Widgets.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QShortcut>
#include <QSplitter>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace velmora::git::views {

CommitHistoryView::CommitHistoryView(QString repositoryPath, const GitScreenServices& services, QWidget* parent)
    : QWidget(parent)
    , m_path(std::move(repositoryPath))
    , m_services(services)
    , m_model(new CommitListModel(this)) {
    setAccessibleName(QStringLiteral("Commits"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* split = new QSplitter(Qt::Horizontal, this);
    layout->addWidget(split);

    // This call sets m_list, which the clock below needs, and it relies on m_model from the
    // initialiser list.
    QWidget* pane = buildListPane(split);
    m_detailPane = new QStackedWidget(split);
    m_detailPane->setMinimumWidth(300);
    // The first page added is the current one, so this placeholder shows until select() adds a
    // detail view.
    m_detailPane->addWidget(new ui::EmptyState(QStringLiteral("clock.arrow.circlepath"), QStringLiteral("Select a Commit"),
                                               QStringLiteral("Choose a commit from the list to view its details"),
                                               m_detailPane));
    split->addWidget(pane);
    split->addWidget(m_detailPane);
    split->setStretchFactor(0, 2);
    split->setStretchFactor(1, 3);
    // The rows' relative dates ("5 minutes ago") stay current while the list shows.
    auto* clock = new QTimer(this);
    clock->setInterval(std::chrono::minutes(1));
    // A repaint is enough, because the delegate works out the relative date from the current time
    // on each paint.
    connect(clock, &QTimer::timeout, m_list->viewport(), qOverload<>(&QWidget::update));
    clock->start();
    auto* f5 = new QShortcut(QKeySequence::Refresh, this);
    // F5 acts only while the focus is in this view or one of its children.
    f5->setContext(Qt::WidgetWithChildrenShortcut);
    connect(f5, &QShortcut::activated, this, &CommitHistoryView::loadCommits);
}

QWidget* CommitHistoryView::buildListPane(QWidget* parent) {
    auto* pane = new QWidget(parent);
    pane->setMinimumWidth(300);
    auto* column = new QVBoxLayout(pane);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* header = new QFrame(pane);
    header->setObjectName(QStringLiteral("HeaderBar"));
    auto* headerRow = new QHBoxLayout(header);
    headerRow->addWidget(ui::makeLabel(QStringLiteral("Recent Commits"), ui::TextStyle::Headline, header));
    headerRow->addStretch();
    m_count = ui::makeLabel(QStringLiteral("0 commits"), ui::TextStyle::Caption, header, true);
    headerRow->addWidget(m_count);
    auto* refresh = ui::makeButton(QStringLiteral("Refresh"), ui::ButtonKind::Bordered, header);
    ui::setSmallControl(refresh);
    connect(refresh, &QPushButton::clicked, this, &CommitHistoryView::loadCommits);
    headerRow->addWidget(refresh);
    column->addWidget(header);
    column->addWidget(ui::makeDivider(pane));
    m_list = new QListView(pane);
    m_list->setAccessibleName(QStringLiteral("Recent Commits"));
    m_list->setModel(m_model);
    m_list->setItemDelegate(new CommitRowDelegate(m_list));
    // Lets the list measure one row for all, which holds because the delegate gives every row the
    // same size.
    m_list->setUniformItemSizes(true);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    // Connect after setModel, which gives the list a new selection model.
    connect(m_list->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) { select(current); });
    column->addWidget(m_list, 1);
    m_more = ui::makeButton(QStringLiteral("Load More"), ui::ButtonKind::Bordered, pane);
    m_more->hide();
    connect(m_more, &QPushButton::clicked, this, &CommitHistoryView::loadMore);
    column->addWidget(m_more);

    return pane;
}

QString CommitHistoryView::countText() const {
    return m_count->text();
}

void CommitHistoryView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A widget can be shown many times, but only the first show loads; later ones keep the list as
    // it is.
    if (!m_loadedOnce) {
        m_loadedOnce = true;
        loadCommits();
    }
}

void CommitHistoryView::loadCommits() {
    m_loads.cancel(); // the pages read so far belong to the older history
    // The result of a cancelled Load More is dropped and so cannot clear the flag itself; left
    // set, it would block every later Load More.
    m_readingMore = false;
    readPage({}, true);
}

void CommitHistoryView::loadMore() {
    if (m_readingMore)
        return;
    m_readingMore = true;
    // The exchange leaves m_cursor empty until the page brings the next one. An empty cursor is
    // what loadCommits passes to start from the beginning, so the m_readingMore check above must
    // come first.
    readPage(std::exchange(m_cursor, {}), false);
}

void CommitHistoryView::readPage(HistoryCursor from, bool replace) {
    const sites::GitCommandRunner& git = m_services.git;
    // The work gets its own copies of the path and cursor and does not touch the view. The command
    // runner is held by reference, so it must outlive the read.
    startOwned(
        m_tasks, this, m_loads.latest(),
        [&git, path = m_path, from = std::move(from)]() mutable {
            return readCommitPage(git, path, std::move(from), kPageSize);
        },
        [replace](CommitHistoryView& view, CommitPage page) {
            // The model is filled before the count and the default selection, since both use its
            // row count: 100 rows and a further page of 37 give "137 commits".
            view.m_cursor = std::move(page.next);
            view.m_readingMore = false;
            if (replace)
                view.m_model->setCommits(std::move(page.commits));
            else
                view.m_model->appendCommits(page.commits);
            view.m_more->setVisible(page.hasMore);
            // A history git could not read says why, never "0 commits".
            view.m_count->setText(!page.error.isEmpty()
                                      ? page.error
                                      : QString::number(view.m_model->rowCount()) + QStringLiteral(" commits"));
            // Making row 0 current fires currentChanged, and so select() builds the details before
            // commitsLoaded is emitted.
            if (!view.m_detail && view.m_model->rowCount() > 0)
                view.m_list->setCurrentIndex(view.m_model->index(0));
            emit view.commitsLoaded();
        });
}

void CommitHistoryView::select(const QModelIndex& index) {
    const sites::GitCommit* commit = m_model->commitAt(index);
    if (!commit || (m_detail && m_detail->commit().id() == commit->id()))
        return; // a reload keeps the pane that is shown
    // removeWidget only takes the old view out of the stack; deleteLater destroys it once control
    // is back in the event loop.
    if (m_detail) {
        m_detailPane->removeWidget(m_detail);
        m_detail->deleteLater();
    }
    m_detail = new CommitDetailView(*commit, m_path, m_services, m_detailPane);
    m_detailPane->addWidget(m_detail);
    m_detailPane->setCurrentWidget(m_detail);
}

} // namespace velmora::git::views
