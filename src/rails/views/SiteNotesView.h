#pragma once

#include "rails/RailsNotes.h"
#include "rails/views/RailsTabFrame.h"

class QComboBox;
class QLabel;
class QTableView;

namespace velmora::ui {
class SearchBar;
}

namespace velmora::rails::views {

class ListingModel;

// The Notes tab: the project's TODO, FIXME, OPTIMIZE and other annotations with a search and a
// type filter; "Open" opens the note's file at its line in the code editor, or in the file's
// default application when no editor tool is at hand.
class SiteNotesView : public RailsTabFrame {
    Q_OBJECT
public:
    SiteNotesView(ProjectSite& site, const RailsScreenServices& services, QWidget* parent = nullptr);

    void setSearchText(const QString& text);
    void setSelectedNoteType(NoteType type);
    void openNote(int row);

    QList<RailsNote> filteredNotes() const;
    const QList<RailsNote>& notes() const { return m_notes; }
    QTableView* table() const { return m_table; }
    ListingModel* model() const { return m_model; }
    QComboBox* typePicker() const { return m_typePicker; }
    ui::SearchBar* searchBar() const { return m_search; }
    QPushButton* openButton() const { return m_open; }
    // Shown when the output of rails notes was not UTF-8.
    QLabel* encodingNote() const { return m_encodingNote; }

protected:
    void startLoad() override;
    bool hasData() const override { return !m_notes.isEmpty(); }
    bool hasMatches() const override { return !filteredNotes().isEmpty(); }
    void refreshContent() override;

private:
    QWidget* buildContent();

    QList<RailsNote> m_notes;
    QList<RailsNote> m_shown;
    QString m_searchText;
    NoteType m_selectedType = NoteType::All;

    ui::SearchBar* m_search = nullptr;
    QComboBox* m_typePicker = nullptr;
    QTableView* m_table = nullptr;
    ListingModel* m_model = nullptr;
    QPushButton* m_open = nullptr;
    QLabel* m_encodingNote = nullptr;
};

// The note's file: the project folder and the printed path joined with one "/", unresolved.
QString noteFullPath(const QString& projectPath, const RailsNote& note);

} // namespace velmora::rails::views
