#pragma once

#include "git/DiffText.h"
#include "git/GitFileStatus.h"
#include "git/views/GitScreenServices.h"
#include "platform/TaskOwner.h"

#include <QDialog>

class QLabel;
class QStackedWidget;

namespace velmora::git::views {

class LinesView;

// "File Diff": git's diff of one file, of the index ("Staged Changes") or of the working tree
// ("Unstaged Changes"). The diff is read and split into lines off the main thread and shown as
// a line list; a diff of more than a few MB is cut, with a note saying so.
class FileDiffSheet : public QDialog {
    Q_OBJECT
public:
    FileDiffSheet(GitFileStatus file, QString repositoryPath, bool staged, const GitScreenServices& services,
                  QWidget* parent = nullptr);

    void loadDiff();
    bool isLoading() const { return m_loading; }
    LinesView* lines() const { return m_lines; }
    QString note() const;

signals:
    void diffLoaded();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void display(TextLines text);
    QWidget* buildHeader();
    void buildBody();

    GitFileStatus m_file;
    QString m_path;
    bool m_staged;
    const GitScreenServices& m_services;
    QStackedWidget* m_body;
    LinesView* m_lines;
    QLabel* m_note;
    bool m_loading = false;
    bool m_started = false;
    TaskOwner m_tasks{QStringLiteral("com.velmora.git.diff"), TaskOwner::Kind::Serial, kGitWorkBound};
};

} // namespace velmora::git::views
