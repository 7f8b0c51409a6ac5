#pragma once

#include <QDialog>

#include <functional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace velmora::packages::views {

// The name check of the add sheet: "" when the name passes, else the message to show.
// The name is trimmed of spaces and tabs first and must be capital letters, digits and
// underscores, beginning with a letter.
QString addVariableNameError(const QString& name);

// "Add Environment Variable": a name and a value. The texts live with the caller (`name` and
// `value` are written on every edit), so a sheet closed without adding shows them again next
// time. "Add Variable" checks the name and hands the trimmed name and the value as typed to
// `onSave`; the caller closes the sheet.
class AddVariableSheet : public QDialog {
    Q_OBJECT
public:
    AddVariableSheet(QString& name, QString& value, std::function<void(const QString&, const QString&)> onSave,
                     QWidget* parent = nullptr);

    QLineEdit* nameField() const { return m_name; }
    QPlainTextEdit* valueField() const { return m_value; }
    QPushButton* addButton() const { return m_add; }
    QPushButton* cancelButton() const { return m_cancel; }
    QString errorMessage() const;

    void submit();

private:
    QWidget* buildForm();

    QString& m_nameText;
    QString& m_valueText;
    std::function<void(const QString&, const QString&)> m_onSave;
    QLineEdit* m_name = nullptr;
    QPlainTextEdit* m_value = nullptr;
    QPushButton* m_add = nullptr;
    QPushButton* m_cancel = nullptr;
    QWidget* m_errorRow = nullptr;
    QLabel* m_error = nullptr;
};

} // namespace velmora::packages::views
