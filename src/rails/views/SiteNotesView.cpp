/*
 * Shows the annotations that listNotes finds in a project as a filterable table, and opens the
 * chosen one in an editor. startLoad fills m_notes, filteredNotes narrows them by search text and
 * type, and refreshContent stores the result in m_shown and hands it to the table model. Table
 * rows are indexes into m_shown, not m_notes, and openNote relies on that. The filter setters
 * store their value first and then call refresh, so the table and the Open button follow the
 * stored filters.
 */
#include "rails/views/SiteNotesView.h"

#include "rails/RailsListings.h"
#include "rails/views/ListingModel.h"
#include "rails/views/RailsTableSetup.h"
#include "ui/RowButtons.h"
#include "ui/SearchBar.h"
#include "ui/Widgets.h"

#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QTableView>
#include <QVBoxLayout>

namespace velmora::rails::views {

namespace {

QColor noteColor(NoteType type) {
    switch (type) {
    case NoteType::Todo:
        return ui::namedColor(ui::NamedColor::Blue);
    case NoteType::Fixme:
        return ui::namedColor(ui::NamedColor::Red);
    case NoteType::Optimize:
        return ui::namedColor(ui::NamedColor::Orange);
    case NoteType::Hack:
        return ui::namedColor(ui::NamedColor::Purple);
    case NoteType::Review:
        return ui::namedColor(ui::NamedColor::Yellow);
    case NoteType::Note:
    case NoteType::All:
        break;
    }
    // Note, All and a value outside the enum end up here. With no default case, a compiler that
    // checks enum switches can point out a newly added type.
    return ui::namedColor(ui::NamedColor::Green);
}

} // namespace

QString noteFullPath(const QString& projectPath, const RailsNote& note) {
    QString path = projectPath;
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    // The base already ends in a slash, so one leading slash of the note's path is dropped:
    // "/srv/shop" and "/app/a.rb" give "/srv/shop/app/a.rb", the same as for "app/a.rb".
    return path + (note.filePath.startsWith(QLatin1Char('/')) ? note.filePath.mid(1) : note.filePath);
}

SiteNotesView::SiteNotesView(ProjectSite& site, const RailsScreenServices& services, QWidget* parent)
    : RailsTabFrame(site, services,
                    {QStringLiteral("Rails Notes"), QStringLiteral(" Notes"),
                     QStringLiteral("Loading notes..."), QStringLiteral("Error Loading Notes"),
                     QStringLiteral("note.text"), QStringLiteral("No Notes Found"),
                     QStringLiteral("No TODO, FIXME, or OPTIMIZE comments found in this project"),
                     QStringLiteral("No Matching Notes"),
                     QStringLiteral("No notes match your current filters")},
                    parent) {
    m_search = new ui::SearchBar(QStringLiteral("Search notes..."), this);
    m_search->setMaximumWidth(300);
    connect(m_search, &ui::SearchBar::textChanged, this, &SiteNotesView::setSearchText);
    filterRow()->addWidget(m_search, 1);
    m_typePicker = makePicker(QStringLiteral("Note Type"), 140, this);
    // The items follow the order of allNoteTypes(), so the handler below can turn an index into a
    // type and setSelectedNoteType can do the reverse. An extra entry would shift both.
    for (NoteType type : allNoteTypes())
        m_typePicker->addItem(rawValue(type));
    connect(m_typePicker, &QComboBox::activated, this,
            [this](int index) { setSelectedNoteType(allNoteTypes().value(index, NoteType::All)); });
    filterRow()->addWidget(m_typePicker);
    filterRow()->addStretch();
    setContent(buildContent());
    // The base constructor cannot reach this class's overrides, so the first refresh happens here,
    // once the table, model and button exist.
    refresh();
}

QWidget* SiteNotesView::buildContent() {
    auto* page = new QWidget(contentParent());
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    m_encodingNote = ui::makeLabel(notUtf8Note(), ui::TextStyle::Caption, page, true);
    m_encodingNote->setObjectName(QStringLiteral("notUtf8Note"));
    m_encodingNote->setContentsMargins(12, 6, 12, 6);
    m_encodingNote->setVisible(false);
    layout->addWidget(m_encodingNote);
    m_model =
        new ListingModel({QStringLiteral("Tag"), QStringLiteral("Location"), QStringLiteral("Note")}, this);
    m_table = makeListingTable(m_model, QStringLiteral("Notes"), {90, 330}, page);
    m_table->setItemDelegateForColumn(0, new BadgeColumnDelegate(m_table));
    layout->addWidget(m_table, 1);
    auto* actions = new QHBoxLayout;
    actions->setContentsMargins(12, 6, 12, 6);
    actions->addStretch();
    m_open = ui::makeButton(QStringLiteral("Open"), ui::ButtonKind::Bordered, page);
    connect(m_open, &QPushButton::clicked, this, [this] { openNote(m_table->currentIndex().row()); });
    ui::activateOnReturn(m_table, [this] { openNote(m_table->currentIndex().row()); });
    connect(m_table, &QTableView::doubleClicked, this,
            [this](const QModelIndex& index) { openNote(index.row()); });
    // Connect after the table has its model: setting another model on a view replaces its
    // selection model, and this connection would be lost.
    connect(m_table->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& index) { m_open->setEnabled(index.isValid()); });
    actions->addWidget(m_open);
    layout->addLayout(actions);
    return page;
}

void SiteNotesView::startLoad() {
    // The first function captures nothing and works only from the values and limits it is given;
    // the second one alone writes to the view. The encoding note is set on each result, so a later
    // UTF-8 listing hides it again.
    fetch([](const RailsSiteValues& values, const RunLimits& limits) { return listNotes(values, limits); },
          [this](NotesListing listing) {
              m_notes = std::move(listing.notes);
              m_encodingNote->setVisible(listing.notUtf8);
          });
}

QList<RailsNote> SiteNotesView::filteredNotes() const {
    QList<RailsNote> shown;
    for (const RailsNote& note : m_notes) {
        const bool search = m_searchText.isEmpty() ||
                            note.annotation.contains(m_searchText, Qt::CaseInsensitive) ||
                            note.text.contains(m_searchText, Qt::CaseInsensitive) ||
                            note.filePath.contains(m_searchText, Qt::CaseInsensitive);
        if (search && (m_selectedType == NoteType::All || note.type == m_selectedType))
            shown.append(note);
    }
    return shown;
}

void SiteNotesView::setSearchText(const QString& text) {
    m_searchText = text;
    // When the text came from the bar itself the two are equal, and nothing is written back.
    if (m_search->text() != text)
        m_search->setText(text);
    refresh();
}

void SiteNotesView::setSelectedNoteType(NoteType type) {
    m_selectedType = type;
    // Setting the index from code does not emit activated, so this does not call the setter again.
    m_typePicker->setCurrentIndex(int(allNoteTypes().indexOf(type)));
    refresh();
}

void SiteNotesView::refreshContent() {
    m_shown = filteredNotes();
    // The model's function holds its own copy of the rows, so it does not depend on later changes
    // to m_shown.
    m_model->reset(int(m_shown.size()), [shown = m_shown](int row, int column, int role) -> QVariant {
        const RailsNote& note = shown[row];
        if (column == 0 && role == BadgeColumnDelegate::BadgesRole)
            return QVariantList{QVariant::fromValue(Badge{note.annotation, noteColor(note.type)})};
        if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
            return {};
        switch (column) {
        case 0:
            return note.annotation;
        case 1:
            return QString(note.filePath + QLatin1Char(':') + QString::number(note.lineNumber));
        default:
            return note.text;
        }
    });
    // A model reset clears the current index without emitting currentChanged, so the button must
    // be updated by hand.
    m_open->setEnabled(m_table->currentIndex().isValid());
}

void SiteNotesView::openNote(int row) {
    // With no current row the callers pass -1, which stops here.
    if (row < 0 || row >= m_shown.size() || !site())
        return;
    const RailsNote& note = m_shown[row];
    const QString path = noteFullPath(site()->projectPath(), note);
    // Tools are tried in list order until one starts, with the line after a colon, as in
    // "/srv/shop/app/a.rb:12". A tool that is no file or fails to start passes the turn to the
    // next.
    for (const QString& tool : services().editorTools) {
        if (QFileInfo(tool).isFile() && services().startProgram &&
            services().startProgram(
                tool, {QStringLiteral("-g"), path + QLatin1Char(':') + QString::number(note.lineNumber)}))
            return;
    }
    // This fallback opens the file only; the line number is not passed on.
    if (services().openUrl)
        services().openUrl(QUrl::fromLocalFile(path));
}

} // namespace velmora::rails::views
