#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace velmora::runtimes::views {

// "Rename Environment": a name field with "Cancel" and "Rename"; "Rename" is enabled while the
// name is neither empty nor the current one, and hands the name over as typed.
class RenameEnvironmentDialog : public QDialog {
    Q_OBJECT
public:
    RenameEnvironmentDialog(const QString& currentName, QWidget* parent = nullptr);
    QLineEdit* nameField() const { return m_name; }
    QPushButton* renameButton() const { return m_rename; }

signals:
    void renameRequested(const QString& name);

private:
    QString m_current;
    QLineEdit* m_name;
    QPushButton* m_rename;
};

// "Remove Environment": the message, "Remove Environment Only", the destructive "Remove
// Environment & <runtime> Installation" (only for an installed environment) and "Cancel".
class RemoveEnvironmentDialog : public QDialog {
    Q_OBJECT
public:
    RemoveEnvironmentDialog(const QString& message, const QString& withInstallationLabel, QWidget* parent = nullptr);
    QStringList buttonTexts() const;
    QString message() const { return m_message; }

signals:
    void removeRecordRequested();
    void removeWithInstallationRequested();

private:
    QString m_message;
};

} // namespace velmora::runtimes::views
