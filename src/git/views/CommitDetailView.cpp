/*
 * Shows one commit as a scrolling page: a summary taken from the GitCommit passed in, two actions,
 * and the text of "git show", which arrives later. The constructor builds the widgets and then
 * starts loadCommitDiff, whose handler fills the changes section and chooses between the text and
 * the "No changes" label. The jobs work on copies of the path and hash and leave the widgets to
 * their result handlers. The end of a load or a checkout is announced by a signal.
 */
#include "git/views/CommitDetailView.h"

#include "git/DiffText.h"
#include "git/OwnedWork.h"
#include "git/RepositoryOperations.h"
#include "git/views/LinesView.h"
#include "platform/PlatformWords.h"
#include "ui/Widgets.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace velmora::git::views {

namespace {

QLabel* field(const QString& text, QWidget* parent) {
    return ui::makeLabel(text, ui::TextStyle::Subheadline, parent);
}

// Wrapping lets a long commit message grow downwards instead of widening the page.
QLabel* selectable(const QString& text, ui::TextStyle style, QWidget* parent) {
    auto* label = ui::makeLabel(text, style, parent);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    label->setWordWrap(true);
    return label;
}

} // namespace

CommitDetailView::CommitDetailView(sites::GitCommit commit, QString repositoryPath,
                                   const GitScreenServices& services, QWidget* parent)
    : QScrollArea(parent)
    , m_commit(std::move(commit))
    , m_path(std::move(repositoryPath))
    , m_services(services) {
    setAccessibleName(QStringLiteral("Commit Details"));
    // Makes the content follow the width of the viewport, which the wrapping labels need in order
    // to know where to break.
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget(this);
    auto* column = new QVBoxLayout(content);
    column->setSpacing(20);
    column->addWidget(buildSummary(content));

    auto* actions = new QHBoxLayout;
    actions->setSpacing(12);
    auto* checkoutButton = ui::makeButton(QStringLiteral("Checkout This Commit"), ui::ButtonKind::Prominent, content);
    auto* finder = ui::makeButton(words::revealInFileManager(QStringLiteral("View in Finder")),
                                  ui::ButtonKind::Bordered, content);
    connect(checkoutButton, &QPushButton::clicked, this, &CommitDetailView::checkout);
    connect(finder, &QPushButton::clicked, this, [this] {
        // The handler is optional; without one the button does nothing.
        if (m_services.showFolder)
            m_services.showFolder(m_path);
    });
    actions->addWidget(checkoutButton);
    actions->addWidget(finder);
    actions->addStretch();
    column->addLayout(actions);
    column->addWidget(buildChanges(content));
    column->addStretch();
    setWidget(content);
    // Comes last because it uses m_busy, m_changes and m_noChanges, which buildChanges creates.
    loadCommitDiff();
}

// Needs nothing but m_commit, so the summary is complete before git has run.
QWidget* CommitDetailView::buildSummary(QWidget* parent) {
    auto* card = new ui::Card(parent);
    QVBoxLayout* layout = card->contentLayout();
    layout->setSpacing(12);
    auto* header = new QHBoxLayout;
    header->addWidget(ui::makeLabel(QStringLiteral("Commit Details"), ui::TextStyle::Title2, card));
    header->addStretch();
    auto* copy = ui::makeButton(QStringLiteral("Copy Hash"), ui::ButtonKind::Bordered, card);
    connect(copy, &QPushButton::clicked, this, &CommitDetailView::copyHash);
    header->addWidget(copy);
    layout->addLayout(header);

    auto* hashRow = new QHBoxLayout;
    hashRow->addWidget(field(QStringLiteral("Hash:"), card));
    auto* hash = selectable(m_commit.hash(), ui::TextStyle::Subheadline, card);
    // Takes over the label's point size, so only the typeface differs from the other fields.
    hash->setFont(QFont(QStringLiteral("monospace"), hash->font().pointSize()));
    hash->setAccessibleName(QStringLiteral("Hash"));
    hashRow->addWidget(hash, 1);
    layout->addLayout(hashRow);

    layout->addWidget(field(QStringLiteral("Message:"), card));
    auto* message = selectable(m_commit.message(), ui::TextStyle::Body, card);
    message->setAccessibleName(QStringLiteral("Message"));
    layout->addWidget(message);

    auto* people = new QHBoxLayout;
    auto* author = new QVBoxLayout;
    author->addWidget(field(QStringLiteral("Author:"), card));
    author->addWidget(selectable(m_commit.author(), ui::TextStyle::Subheadline, card));
    auto* date = new QVBoxLayout;
    date->addWidget(field(QStringLiteral("Date:"), card), 0, Qt::AlignRight);
    // Shown in the reader's own time zone and locale, so the day can differ from the author's:
    // 23:30 UTC appears as 01:30 of the next day at UTC+2.
    date->addWidget(ui::makeLabel(QLocale().toString(m_commit.date().toLocalTime(), QLocale::ShortFormat),
                                  ui::TextStyle::Subheadline, card),
                    0, Qt::AlignRight);
    people->addLayout(author);
    people->addStretch();
    people->addLayout(date);
    layout->addLayout(people);
    return card;
}

// Creates the busy bar, the text and the empty label all hidden; loadCommitDiff decides which of
// them shows.
QWidget* CommitDetailView::buildChanges(QWidget* parent) {
    auto* section = new QWidget(parent);
    auto* layout = new QVBoxLayout(section);
    layout->setSpacing(8);
    auto* header = new QHBoxLayout;
    header->addWidget(ui::makeLabel(QStringLiteral("Changes"), ui::TextStyle::Headline, section));
    header->addStretch();
    m_busy = new QProgressBar(section);
    // A range of 0 to 0 makes Qt show a moving busy bar without a percentage, as git reports no
    // progress here.
    m_busy->setRange(0, 0);
    m_busy->setMaximumWidth(80);
    m_busy->setAccessibleName(QStringLiteral("Loading changes"));
    m_busy->hide();
    header->addWidget(m_busy);
    layout->addLayout(header);
    m_changes = new LinesView(section);
    m_changes->setAccessibleName(QStringLiteral("Changes"));
    m_changes->setMinimumHeight(200);
    // The limit keeps a long text from stretching the page; the section stays between 200 and 400
    // pixels high.
    m_changes->setMaximumHeight(400);
    m_changes->hide();
    layout->addWidget(m_changes);
    m_noChanges = ui::makeLabel(QStringLiteral("No changes to display"), ui::TextStyle::Body, section, true);
    m_noChanges->setAlignment(Qt::AlignCenter);
    m_noChanges->hide();
    layout->addWidget(m_noChanges);
    return section;
}

// Read back from the widget, so there is no second copy that could differ from what is shown.
QStringList CommitDetailView::changes() const {
    return m_changes->lines();
}

void CommitDetailView::loadCommitDiff() {
    m_loading = true;
    m_busy->show();
    // The empty label must not claim a result while git is still running. Lines from an earlier
    // load stay visible meanwhile.
    m_noChanges->hide();
    const sites::GitCommandRunner& git = m_services.git;
    // The optional keeps a failed run (nullopt) apart from one that succeeded with no output,
    // which replaces the old lines with none. The output is split inside the job, so the handler
    // only has to hand over finished lines.
    startOwned(
        m_tasks, this,
        [&git, path = m_path, hash = m_commit.hash()]() -> std::optional<TextLines> {
            // With --stat, git prints the commit's header and the changed line counts per file in
            // place of the patch, so the changes section holds a summary.
            const auto result = git.runGitCommand(commitDetailArguments(hash), path, {}, false);
            if (!result.success)
                return std::nullopt;
            return splitForDisplay(result.output);
        },
        [](CommitDetailView& view, std::optional<TextLines> text) {
            view.m_loading = false;
            view.m_busy->hide();
            if (text) // a failed run keeps what was shown
                view.m_changes->setLines(text->lines);
            // Judged by what the widget holds, not by this run's text, so that after a failed
            // reload the older lines stay visible. Exactly one of the text and the label is shown.
            const bool empty = view.m_changes->lines().isEmpty();
            view.m_changes->setVisible(!empty);
            view.m_noChanges->setVisible(empty);
            // Sent after a failed run too: it says that loading has ended, not that it succeeded.
            emit view.diffLoaded();
        });
}

void CommitDetailView::copyHash() {
    QApplication::clipboard()->setText(m_commit.hash());
}

// Git detaches HEAD when it checks out a hash, so no branch is current afterwards. The view itself
// does not change; checkoutFinished carries success or failure to whoever listens.
void CommitDetailView::checkout() {
    const sites::GitCommandRunner& git = m_services.git;
    startOwned(
        m_tasks, this, [&git, path = m_path, hash = m_commit.hash()] { return git.checkout(hash, path).success; },
        [](CommitDetailView& view, bool success) { emit view.checkoutFinished(success); });
}

} // namespace velmora::git::views
