#pragma once

#include <QList>
#include <QStringList>
#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace velmora {

// Edits a list of package names: rows that can be edited in place (a click on the name) or
// removed, a field to add a name, and a hint when the list is empty. Blank and duplicate names
// are refused silently. Every change is signalled with the whole list.
class PackageList : public QWidget {
    Q_OBJECT
public:
    PackageList(const QString& placeholder, QWidget* parent = nullptr);

    QStringList packages() const { return m_packages; }
    void setPackages(const QStringList& packages);
    std::optional<int> editingIndex() const { return m_editingIndex; }
    QLineEdit* addField() const { return m_addField; }

    void addPackage();
    void startEditing(int index);
    void saveEdit(int index);
    void cancelEditing();
    void removePackage(int index);

signals:
    void packagesChanged(const QStringList& packages);

private:
    void rebuildRows();
    QWidget* displayRow(int index);
    QWidget* editRow(int index);
    void updateAddButton();
    void commit(const QStringList& packages);

    QStringList m_packages;
    std::optional<int> m_editingIndex;
    QString m_editingText;
    QWidget* m_rowsBox;
    QVBoxLayout* m_rowsLayout;
    QLineEdit* m_addField;
    QPushButton* m_addButton;
    QWidget* m_hint;
};

} // namespace velmora
