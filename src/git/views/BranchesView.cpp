/*
 * Builds the branches screen and runs its git work as jobs through startOwned, whose second
 * function gets the result and updates the view. The row's button, the button below the list and
 * Return all end in checkout, and a checkout or creation that succeeds leads back to loadBranches.
 * The list is therefore never edited in place: it shows what git last reported. m_path and
 * m_currentBranch feed the jobs and the sheet.
 */
#include "git/views/BranchesView.h"

#include "git/OwnedWork.h"
#include "git/views/BranchListModel.h"
#include "git/views/BranchRowDelegate.h"
#include "git/views/NewBranchSheet.h"
#include "sites/git/GitCommandRunner.h"
#include "ui/RowButtons.h"
#include "ui/Widgets.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QListView>
#include <QPushButton>
#include <QVBoxLayout>

namespace velmora::git::views {

// The services are kept by reference, so they must outlive the view.
BranchesView::BranchesView(QString repositoryPath, QString currentBranch, const GitScreenServices& services,
                           QWidget* parent)
    : QWidget(parent)
    , m_path(std::move(repositoryPath))
    , m_currentBranch(std::move(currentBranch))
    , m_services(services)
    , m_model(new BranchListModel(this)) {
    setAccessibleName(QStringLiteral("Branches"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* header = new QFrame(this);
    header->setObjectName(QStringLiteral("HeaderBar"));
    auto* row = new QHBoxLayout(header);
    row->addWidget(ui::makeLabel(QStringLiteral("Branches"), ui::TextStyle::Headline, header));
    row->addStretch();
    auto* create = ui::makeButton(QStringLiteral("New Branch"), ui::ButtonKind::Prominent, header);
    connect(create, &QPushButton::clicked, this, &BranchesView::openNewBranchSheet);
    row->addWidget(create);
    layout->addWidget(header);
    layout->addWidget(ui::makeDivider(this));

    m_list = new QListView(this);
    m_list->setAccessibleName(QStringLiteral("Branch List"));
    m_list->setModel(m_model);
    auto* delegate = new BranchRowDelegate(m_list);
    m_list->setItemDelegate(delegate);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    connect(delegate, &BranchRowDelegate::checkoutClicked, this, &BranchesView::checkout);
    ui::activateOnReturn(m_list, [this] { checkout(m_list->currentIndex()); });
    // Must come after setModel, which gives the list a new selection model; a connection made
    // earlier would listen to the old one.
    connect(m_list->selectionModel(), &QItemSelectionModel::currentChanged, this, &BranchesView::refreshRowAction);
    layout->addWidget(m_list, 1);

    auto* actions = new QHBoxLayout;
    actions->setContentsMargins(12, 6, 12, 6);
    actions->addStretch();
    m_rowCheckout = ui::makeButton(QStringLiteral("Checkout"), ui::ButtonKind::Bordered, this);
    ui::setSmallControl(m_rowCheckout);
    connect(m_rowCheckout, &QPushButton::clicked, this, [this] { checkout(m_list->currentIndex()); });
    actions->addWidget(m_rowCheckout);
    layout->addLayout(actions);
    refreshRowAction();
}

// Stores the values for later jobs and sheets only. The rows shown stay until loadBranches runs,
// and a job already started keeps the path it copied.
void BranchesView::setRepository(const QString& path, const QString& currentBranch) {
    m_path = path;
    m_currentBranch = currentBranch;
}

void BranchesView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Show events come again each time the tab is reopened; the flag limits this load to the first
    // one.
    if (!m_loadedOnce) {
        m_loadedOnce = true;
        loadBranches();
    }
}

void BranchesView::loadBranches() {
    const JobTracker::Ticket load = m_loads.start();
    const sites::GitCommandRunner& git = m_services.git;
    startOwned(
        m_tasks, this, load, [&git, path = m_path] { return git.getBranches(path); },
        [](BranchesView& view, QList<sites::GitBranch> branches) {
            view.m_model->setBranches(branches);
            // A model reset clears the current row without currentChanged, so the button would
            // otherwise keep the state of a row that is gone.
            view.refreshRowAction();
            emit view.branchesLoaded();
        });
}

void BranchesView::checkout(const QModelIndex& index) {
    // Titles, invalid indexes and the current branch end here, so callers can pass whatever row is
    // current without checking it.
    const sites::GitBranch* branch = m_model->branchAt(index);
    if (!branch || branch->isCurrentBranch())
        return;
    const sites::GitCommandRunner& git = m_services.git;
    // The name is copied into the job because the branch pointer leads into the model's list,
    // which a reload may replace before git is done.
    startOwned(
        m_tasks, this, [&git, path = m_path, name = branch->name()] { return git.checkout(name, path).success; },
        [](BranchesView& view, bool success) {
            if (success)
                view.loadBranches();
        });
}

NewBranchSheet* BranchesView::openNewBranchSheet() {
    // The sheet starts with the name kept from the last one. nameEdited keeps that copy up to
    // date, and only created clears it, so the next sheet then starts empty.
    auto* sheet = new NewBranchSheet(m_path, m_currentBranch, m_newBranchName, m_services, this);
    connect(sheet, &NewBranchSheet::nameEdited, this, [this](const QString& name) { m_newBranchName = name; });
    connect(sheet, &NewBranchSheet::created, this, [this] {
        m_newBranchName.clear();
        loadBranches();
    });
    // open() returns at once, so the caller gets the sheet while it is still showing.
    sheet->open();
    return sheet;
}

void BranchesView::refreshRowAction() {
    const sites::GitBranch* branch = m_model->branchAt(m_list->currentIndex());
    m_rowCheckout->setEnabled(branch && !branch->isCurrentBranch());
    // The button's text is the same for every row, so the description tells a screen reader which
    // branch it would check out.
    m_rowCheckout->setAccessibleDescription(branch ? QStringLiteral("Checks out ") + branch->name() : QString());
}

} // namespace velmora::git::views
