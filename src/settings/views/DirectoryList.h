#pragma once

#include "platform/HomePaths.h"

#include <QList>
#include <QMap>
#include <QStringList>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace velmora {


// Edits a list of folders: one row per folder with a mark (a folder exists there), a path field,
// "Browse" and a remove button, then "Add Directory". Every edit goes straight into the list and
// is signalled; the marks are checked again after each one.
class DirectoryList : public QWidget {
    Q_OBJECT
public:
    DirectoryList(HomePaths home, QWidget* parent = nullptr);

    QStringList directories() const { return m_directories; }
    void setDirectories(const QStringList& directories);
    const QMap<QString, bool>& validationResults() const { return m_validation; }

    void addDirectory();
    void removeDirectory(int index);

signals:
    void directoriesChanged(const QStringList& directories);

private:
    struct Row {
        QWidget* widget;
        QLabel* mark;
        QLineEdit* field;
        QPushButton* remove;
    };
    void rebuildRows();
    void addRow(int index);
    void browseForDirectory(int index);
    void validateDirectories();
    void commit();

    HomePaths m_home;
    QStringList m_directories;
    QMap<QString, bool> m_validation;
    QList<Row> m_rows;
    QVBoxLayout* m_rowsLayout;
};

} // namespace velmora
