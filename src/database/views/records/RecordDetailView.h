#pragma once

#include "database/DataRecords.h"
#include "database/DatabaseRecords.h"
#include "database/views/records/RecordValues.h"

#include <QDialog>
#include <QHash>
#include <QPointer>

class QCheckBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace velmora::database {
class DataService;
}

namespace velmora::database::records {

// The sheet of one record: a card per column with its badges and value; an edit mode that sends
// only the columns whose text changed (a nullable field has a NULL switch, so a cleared text stays
// the empty string unless NULL is chosen; blobs and the key stay read-only); deletion after a confirmation. The data service reloads the grid's page.
class RecordDetailView : public QDialog {
    Q_OBJECT
public:
    RecordDetailView(const DatabaseRecord& row, const DatabaseTableInfo& table, DataService& dataService,
                     QWidget* parent = nullptr);

    bool isEditing() const { return m_editing; }
    bool isSaving() const { return m_saving; }
    bool hasChanges() const;
    // The editor of a column while editing (a QLineEdit or a QPlainTextEdit), else none.
    QWidget* editorFor(const QString& column) const { return m_editors.value(column); }
    // The NULL switch of a nullable column while editing, else none.
    QCheckBox* nullSwitchFor(const QString& column) const { return m_nullSwitches.value(column); }
    QPushButton* button(const QString& accessibleName) const;

    void startEditing();
    void cancelEditing();
    void saveChanges();
    void confirmDelete();

private:
    void rebuildCards(const QString& focusColumn = {});
    QWidget* buildCard(const ColumnInfo& column);
    QWidget* buildValue(const ColumnInfo& column, QWidget* parent);
    QWidget* withNullSwitch(const ColumnInfo& column, QWidget* editor, QWidget* parent);
    void updateButtons();
    void fail(const QString& message);

    DatabaseRecord m_row;
    DatabaseTableInfo m_table;
    QPointer<DataService> m_service;
    bool m_editing = false;
    bool m_saving = false;
    RecordEdits m_edits;
    QHash<QString, QWidget*> m_editors;
    QHash<QString, QCheckBox*> m_nullSwitches;

    QVBoxLayout* m_cards = nullptr;
    QWidget* m_viewButtons = nullptr;
    QWidget* m_editButtons = nullptr;
    QWidget* m_viewFooter = nullptr;
    std::optional<QString> m_readOnlyReason; // why the record cannot be edited, when it cannot
    QWidget* m_editFooter = nullptr;
    QWidget* m_savingRow = nullptr;
    QPushButton* m_saveHeader = nullptr;
    QPushButton* m_saveFooter = nullptr;
};

} // namespace velmora::database::records
