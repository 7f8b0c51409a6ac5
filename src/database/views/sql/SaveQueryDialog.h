#pragma once

#include <QDialog>
#include <QStringList>

#include <functional>

class QLineEdit;
class QPushButton;

namespace velmora::database::views {

// The tags of a comma-separated text: every "," separates, empty pieces are dropped, the rest are
// trimmed of spaces and tabs and kept in order (a piece of spaces only becomes an empty tag).
QStringList parseTags(const QString& tagsText);
// The name as "Save" judges it: without leading and trailing spaces and tabs (line breaks stay).
QString trimmedSpacesAndTabs(const QString& text);

// The sheet that saves the editor's query under a name: "Name", "Description (optional)" and
// "Tags (comma-separated)", then the query itself, read-only but selectable. "Save" hands the
// name and description as typed and the parsed tags to `onSave`, then closes; "Cancel" closes.
class SaveQueryDialog : public QDialog {
    Q_OBJECT
public:
    using SaveAction = std::function<void(const QString& name, const QString& description, const QStringList& tags)>;

    SaveQueryDialog(const QString& queryText, SaveAction onSave, QWidget* parent);

    QLineEdit* nameField() const { return m_name; }
    QLineEdit* descriptionField() const { return m_description; }
    QLineEdit* tagsField() const { return m_tags; }
    QPushButton* saveButton() const { return m_save; }

private:
    void save();

    SaveAction m_onSave;
    QLineEdit* m_name;
    QLineEdit* m_description;
    QLineEdit* m_tags;
    QPushButton* m_save;
};

} // namespace velmora::database::views
