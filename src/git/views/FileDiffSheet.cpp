/*
 * Shows the diff of one file in a dialog that moves between a loading page, an empty page and a
 * text page. The first show starts the read, the work runs on copies of the file's data, and
 * display puts the result into the widgets and picks the page. The widgets are all built in the
 * constructor, so a result has somewhere to go whenever it arrives.
 */
#include "git/views/FileDiffSheet.h"

#include "git/OwnedWork.h"
#include "git/views/LinesView.h"
#include "git/views/RowPainting.h"
#include "ui/Theme.h"
#include "ui/Widgets.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace velmora::git::views {

namespace {

// The values are page indexes in m_body, so their order must match the order in which buildBody
// adds the pages.
enum DiffPage { DiffLoadingPage, DiffEmptyPage, DiffTextPage };

// The background is the text colour made translucent. It needs the HexArgb form, because the plain
// name() leaves the alpha out: an alpha of 51 is written as 33 in front of the colour's digits.
QLabel* badge(const QString& text, const QColor& color, QWidget* parent) {
    auto* label = ui::makeLabel(text, ui::TextStyle::Caption, parent);
    label->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border-radius: 8px; padding: 4px 8px; }")
                             .arg(color.name(), ui::withOpacity(color, 0.2).name(QColor::HexArgb)));
    return label;
}

} // namespace

FileDiffSheet::FileDiffSheet(GitFileStatus file, QString repositoryPath, bool staged,
                             const GitScreenServices& services, QWidget* parent)
    : QDialog(parent)
    , m_file(std::move(file))
    , m_path(std::move(repositoryPath))
    , m_staged(staged)
    , m_services(services) {
    // The sheet deletes itself when closed, so it must be created with new, and a plain pointer to
    // it must not be used after that.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("File Diff"));
    setAccessibleName(QStringLiteral("File Diff"));
    setMinimumSize(600, 400);
    resize(820, 560);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    QWidget* header = buildHeader();
    layout->addWidget(header);
    layout->addWidget(ui::makeDivider(this));

    // Creates m_body, so it has to run before the layout takes it.
    buildBody();
    layout->addWidget(m_body, 1);
}

QWidget* FileDiffSheet::buildHeader() {
    auto* header = new QFrame(this);
    header->setObjectName(QStringLiteral("HeaderBar"));
    auto* row = new QHBoxLayout(header);
    auto* names = new QVBoxLayout;
    names->setSpacing(4);
    names->addWidget(ui::makeLabel(m_file.fileName(), ui::TextStyle::Title2, header));
    auto* path = ui::makeLabel(m_file.displayPath(), ui::TextStyle::Subheadline, header, true);
    path->setTextInteractionFlags(Qt::TextSelectableByMouse);
    names->addWidget(path);
    row->addLayout(names, 1);
    row->addWidget(badge(m_staged ? QStringLiteral("Staged Changes") : QStringLiteral("Unstaged Changes"),
                         statusColor(m_file.status), header));
    auto* close = ui::makeButton(QStringLiteral("Close"), ui::ButtonKind::Bordered, header);
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    row->addWidget(close);
    return header;
}

void FileDiffSheet::buildBody() {
    m_body = new QStackedWidget(this);
    auto* loading = new QWidget(m_body);
    auto* loadingLayout = new QVBoxLayout(loading);
    auto* bar = new QProgressBar(loading);
    // A range of 0 to 0 turns the bar into a busy indicator with no percentage.
    bar->setRange(0, 0);
    bar->setMaximumWidth(200);
    bar->setAccessibleName(QStringLiteral("Loading diff..."));
    loadingLayout->addStretch();
    loadingLayout->addWidget(bar, 0, Qt::AlignHCenter);
    loadingLayout->addWidget(ui::makeLabel(QStringLiteral("Loading diff..."), ui::TextStyle::Body, loading, true), 0,
                             Qt::AlignHCenter);
    loadingLayout->addStretch();
    m_body->addWidget(loading);
    m_body->addWidget(new ui::EmptyState(QStringLiteral("doc.text"), QStringLiteral("No Changes"),
                                         QStringLiteral("No differences found for this file"), m_body));
    auto* textPage = new QWidget(m_body);
    auto* textLayout = new QVBoxLayout(textPage);
    textLayout->setContentsMargins(0, 0, 0, 0);
    m_note = ui::makeLabel(QString(), ui::TextStyle::Caption, textPage);
    m_note->setWordWrap(true);
    m_note->setContentsMargins(12, 6, 12, 6);
    m_note->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(ui::namedColor(ui::NamedColor::Orange).name()));
    m_note->hide();
    textLayout->addWidget(m_note);
    m_lines = new LinesView(textPage);
    m_lines->setAccessibleName(QStringLiteral("Diff"));
    textLayout->addWidget(m_lines, 1);
    m_body->addWidget(textPage);
    // The sheet rests on the empty page until loadDiff switches to the loading page.
    m_body->setCurrentIndex(DiffEmptyPage);
}

QString FileDiffSheet::note() const {
    // Gives the label's text even while the sheet is hidden, when isVisible() is false.
    return m_note->isVisible() || !m_note->text().isEmpty() ? m_note->text() : QString();
}

void FileDiffSheet::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Showing the sheet again, for instance after it was hidden, does not read the diff a second
    // time; calling loadDiff does.
    if (!m_started) {
        m_started = true;
        loadDiff();
    }
}

void FileDiffSheet::loadDiff() {
    m_loading = true;
    m_body->setCurrentIndex(DiffLoadingPage);
    const sites::GitCommandRunner& git = m_services.git;
    // The path, the file and the staged flag are copied, so the work does not reach into the
    // sheet. The command runner is captured by reference and must outlive the work.
    startOwned(
        m_tasks, this, [&git, path = m_path, file = m_file, staged = m_staged] {
            return loadFileDiff(git, path, file, staged);
        },
        [](FileDiffSheet& sheet, TextLines text) { sheet.display(std::move(text)); });
}

void FileDiffSheet::display(TextLines text) {
    // The loading flag is cleared and the page chosen before diffLoaded goes out, so its receivers
    // find the finished state.
    m_loading = false;
    // The text is set on every load, so a note from an earlier diff does not stay behind.
    m_note->setText(text.note);
    m_note->setVisible(!text.note.isEmpty());
    m_lines->setLines(text.lines);
    m_body->setCurrentIndex(text.lines.isEmpty() ? DiffEmptyPage : DiffTextPage);
    emit diffLoaded();
}

} // namespace velmora::git::views
