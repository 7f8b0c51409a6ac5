/*
 * Shows a repository's working tree as a sectioned list and turns clicks and Return into git
 * commands. The git work goes through startOwned: one lambda makes the git call from captured
 * inputs, a second receives the view and the result. An action that succeeds leads to loadStatus,
 * which reads the tree again and hands it to the model, so the rows follow what git reports. The
 * widgets are set from the model and from m_loading, m_readFailed and m_errorText in refresh, so
 * code that changes one of these must call refresh afterwards.
 */
#include "git/views/StatusView.h"

#include "git/OwnedWork.h"
#include "git/RepositoryOperations.h"
#include "git/views/FileDiffSheet.h"
#include "git/views/FileStatusDelegate.h"
#include "git/views/FileStatusModel.h"
#include "ui/RowButtons.h"
#include "ui/Widgets.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace velmora::git::views {

namespace {

// Indexes into m_body, so the order must match the addWidget calls in the constructor: CleanPage
// is 1 because the clean page is added second.
enum Page { LoadingPage, CleanPage, ListPage, UnreadablePage };

} // namespace

// The services are kept by reference and must outlive the view. The building order matters:
// buildList gives its page m_body as parent, and the closing refresh touches the header buttons,
// the error label and the list, so all of them must exist by then. Git is not asked here; the
// first read waits for showEvent.
StatusView::StatusView(QString repositoryPath, const GitScreenServices& services, QWidget* parent)
    : QWidget(parent)
    , m_path(std::move(repositoryPath))
    , m_services(services)
    , m_model(new FileStatusModel(this)) {
    setAccessibleName(QStringLiteral("Working Directory Status"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildHeader());
    m_error = ui::makeLabel(QString(), ui::TextStyle::Caption, this, true);
    m_error->setWordWrap(true);
    // Selectable so that git's message can be copied, with the mouse or the keyboard.
    m_error->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_error->setStyleSheet(QStringLiteral("QLabel { color: %1; padding: 4px 12px; }")
                               .arg(ui::namedColor(ui::NamedColor::Red).name()));
    m_error->setAccessibleName(QStringLiteral("Git Error"));
    m_error->hide();
    layout->addWidget(m_error);
    layout->addWidget(ui::makeDivider(this));
    m_body = new QStackedWidget(this);
    m_body->addWidget(ui::makeLoadingPage(QStringLiteral("Loading status..."), m_body));
    m_body->addWidget(new ui::EmptyState(QStringLiteral("checkmark.circle.fill"),
                                         QStringLiteral("Working Directory Clean"),
                                         QStringLiteral("No changes to commit"), m_body));
    m_body->addWidget(buildList());
    m_body->addWidget(new ui::EmptyState(QStringLiteral("exclamationmark.triangle"),
                                         QStringLiteral("Status Unavailable"),
                                         QStringLiteral("Git could not read the working directory."), m_body));
    layout->addWidget(m_body, 1);
    refresh();
}

QWidget* StatusView::buildHeader() {
    auto* header = new QFrame(this);
    header->setObjectName(QStringLiteral("HeaderBar"));
    auto* row = new QHBoxLayout(header);
    row->addWidget(ui::makeLabel(QStringLiteral("Working Directory Status"), ui::TextStyle::Headline, header));
    row->addStretch();
    m_unstageAll = ui::makeButton(QStringLiteral("Unstage All"), ui::ButtonKind::Bordered, header);
    m_stageAll = ui::makeButton(QStringLiteral("Stage All"), ui::ButtonKind::Bordered, header);
    m_refresh = ui::makeButton(QStringLiteral("Refresh"), ui::ButtonKind::Bordered, header);
    for (QPushButton* button : {m_unstageAll, m_stageAll, m_refresh})
        row->addWidget(button);
    connect(m_unstageAll, &QPushButton::clicked, this, &StatusView::unstageAll);
    connect(m_stageAll, &QPushButton::clicked, this, &StatusView::stageAll);
    connect(m_refresh, &QPushButton::clicked, this, &StatusView::loadStatus);
    return header;
}

// Needs m_body, the parent of the page. The delegate's buttons, Return and the buttons below the
// list all end in showDiff or stageOrUnstage, which check the index themselves, so an invalid one
// needs no test here.
QWidget* StatusView::buildList() {
    auto* page = new QWidget(m_body);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    m_list = new QListView(page);
    m_list->setAccessibleName(QStringLiteral("Changed Files"));
    m_list->setModel(m_model);
    m_list->setUniformItemSizes(true); // section rows are as tall as file rows: no per-row layout
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setMouseTracking(true);
    auto* delegate = new FileStatusDelegate(m_list);
    m_list->setItemDelegate(delegate);
    connect(delegate, &FileStatusDelegate::buttonClicked, this, [this](const QModelIndex& index, int button) {
        if (button == FileStatusDelegate::Diff)
            showDiff(index);
        else
            stageOrUnstage(index);
    });
    ui::activateOnReturn(m_list, [this] { stageOrUnstage(m_list->currentIndex()); });
    // Connected after setModel, because QListView gets a new selection model with each model; a
    // connection made earlier would be to the old one.
    connect(m_list->selectionModel(), &QItemSelectionModel::currentChanged, this, &StatusView::refreshRowActions);
    layout->addWidget(m_list, 1);

    auto* actions = new QHBoxLayout;
    actions->setContentsMargins(12, 6, 12, 6);
    m_current = ui::makeLabel(QString(), ui::TextStyle::Caption, page, true);
    m_rowDiff = ui::makeButton(QStringLiteral("Diff"), ui::ButtonKind::Bordered, page);
    m_rowStage = ui::makeButton(QStringLiteral("Stage"), ui::ButtonKind::Bordered, page);
    for (QPushButton* button : {m_rowDiff, m_rowStage})
        ui::setSmallControl(button);
    actions->addWidget(m_current, 1);
    actions->addWidget(m_rowDiff);
    actions->addWidget(m_rowStage);
    connect(m_rowDiff, &QPushButton::clicked, this, [this] { showDiff(m_list->currentIndex()); });
    connect(m_rowStage, &QPushButton::clicked, this, [this] { stageOrUnstage(m_list->currentIndex()); });
    layout->addLayout(actions);
    return page;
}

// A show event also comes on each return to the tab, so the flag limits the automatic read to the
// first one. Later reads come from Refresh or from an action that succeeded.
void StatusView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!m_loadedOnce) {
        m_loadedOnce = true;
        loadStatus();
    }
}

// Shows the loading page, reads the tree, then puts the result, the current file and the scroll
// position in place. The ticket from m_loads ties the result to this load, so that only the newest
// one counts. The path is copied into the work because setRepositoryPath may change m_path while
// git runs.
void StatusView::loadStatus() {
    m_loading = true;
    const JobTracker::Ticket load = m_loads.start();
    refresh();
    const sites::GitCommandRunner& git = m_services.git;
    startOwned(
        m_tasks, this, load, [&git, path = m_path] { return readWorkingTree(git, path); },
        [](StatusView& view, Result<WorkingTreeStatus, QString> tree) {
            view.m_readFailed = !tree;
            view.m_errorText = tree ? QString() : tree.error();
            // The current file and its side are read before setStatus replaces the rows, as an old
            // index says nothing about the new ones.
            const auto current = view.m_model->fileAt(view.m_list->currentIndex());
            const bool wasStaged = view.m_model->isStaged(view.m_list->currentIndex());
            view.m_loading = false;
            const int scrolled = view.m_list->verticalScrollBar()->value();
            // After a failed read the model keeps its former status; m_readFailed makes refresh
            // show the unreadable page in place of those rows.
            if (tree)
                view.m_model->setStatus(std::move(tree).value());
            if (current) {
                // The file is looked up by path in the section it was in, then among the untracked
                // files. A newly added file that was just unstaged, for example, has left Staged
                // and is found under Untracked. If neither has it, the invalid index leaves the
                // list without a current row.
                const auto section = wasStaged ? FileStatusModel::Section::Staged
                                               : FileStatusModel::Section::Unstaged;
                QModelIndex again = view.m_model->indexOf(section, current->path);
                if (!again.isValid())
                    again = view.m_model->indexOf(FileStatusModel::Section::Untracked, current->path);
                view.m_list->setCurrentIndex(again);
            }
            view.refresh();
            view.m_list->verticalScrollBar()->setValue(scrolled); // a long list stays where it was
            emit view.statusLoaded();
        });
}

void StatusView::runThenReload(const QStringList& arguments) {
    runThenReload([arguments](const sites::GitCommandRunner& git, const QString& path) {
        return git.runGitCommand(arguments, path);
    });
}

// Runs an action on the repository and reads the status again only if it succeeded. On failure the
// rows stay as they are and the error label shows the reason until a later read sets m_errorText
// anew. m_loading is left alone, so the list stays on screen while the action runs.
void StatusView::runThenReload(GitWork work) {
    const sites::GitCommandRunner& git = m_services.git;
    startOwned(
        m_tasks, this, [&git, path = m_path, work = std::move(work)] { return work(git, path); },
        [](StatusView& view, const sites::GitCommandResult& result) {
            if (result.success) {
                view.loadStatus();
                return;
            }
            view.m_errorText = result.error; // git's reason, where the person pressed
            view.refresh();
        });
}

void StatusView::stageAll() {
    runThenReload(stageAllArguments());
}

void StatusView::unstageAll() {
    runThenReload(unstageAllArguments());
}

// Headings and invalid indexes give no file and are ignored. The side is read from the model now
// and captured with a copy of the file, because the rows may have changed by the time the work
// runs.
void StatusView::stageOrUnstage(const QModelIndex& index) {
    const auto file = m_model->fileAt(index);
    if (!file)
        return;
    const bool staged = m_model->isStaged(index);
    runThenReload([file = *file, staged](const sites::GitCommandRunner& git, const QString& path) {
        return staged ? unstage(git, path, file) : stage(git, path, file);
    });
}

// Untracked files are turned away here as well as on the button, since the delegate's click and
// other callers come in without passing that button's enabled state.
void StatusView::showDiff(const QModelIndex& index) {
    const auto file = m_model->fileAt(index);
    if (!file || file->status == GitFileStatus::Status::Untracked)
        return;
    auto* sheet = new FileDiffSheet(*file, m_path, m_model->isStaged(index), m_services, this);
    sheet->open();
}

// Can be called at any time, since it derives everything from the present state.
void StatusView::refresh() {
    const WorkingTreeStatus& status = m_model->status();
    m_unstageAll->setVisible(!status.staged.isEmpty());
    m_stageAll->setEnabled(!status.unstaged.isEmpty() || !status.untracked.isEmpty());
    m_refresh->setEnabled(!m_loading);
    // The order of the tests sets the precedence: loading hides all else, and a failed read must
    // be tested before emptiness, or a model that never got a status would be shown as a clean
    // directory.
    m_body->setCurrentIndex(m_loading      ? LoadingPage
                            : m_readFailed ? UnreadablePage
                            : status.isEmpty() ? CleanPage
                                               : ListPage);
    m_error->setText(m_errorText);
    m_error->setVisible(!m_errorText.isEmpty());
    refreshRowActions();
}

// Runs on a change of the current row and at the end of refresh, since new data can change what
// the buttons mean without a currentChanged signal. With no file both buttons are disabled and the
// label asks for a choice.
void StatusView::refreshRowActions() {
    const QModelIndex index = m_list->currentIndex();
    const auto file = m_model->fileAt(index);
    m_current->setText(file ? file->displayPath() : QStringLiteral("Select a file"));
    m_rowDiff->setEnabled(file && file->status != GitFileStatus::Status::Untracked);
    m_rowStage->setEnabled(file.has_value());
    const QString stageText = m_model->isStaged(index) ? QStringLiteral("Unstage") : QStringLiteral("Stage");
    m_rowStage->setText(stageText);
    m_rowStage->setAccessibleName(stageText);
}

} // namespace velmora::git::views
