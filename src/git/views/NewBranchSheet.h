#pragma once

#include "git/views/GitScreenServices.h"
#include "platform/TaskOwner.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace velmora::git::views {

// "Create New Branch": `git checkout -b <name> --` in the repository, the name exactly as typed
// (git judges it). On success the sheet closes and reports created(); on failure it stays open
// with the name.
class NewBranchSheet : public QDialog {
    Q_OBJECT
public:
    NewBranchSheet(QString repositoryPath, const QString& currentBranch, const QString& name,
                   const GitScreenServices& services, QWidget* parent = nullptr);

    QLineEdit* nameField() const { return m_name; }
    QPushButton* createButton() const { return m_create; }
    // Git's reason the last creation failed, or empty.
    QString errorText() const;
    void createBranch();

signals:
    void nameEdited(const QString& name);
    void created();
    void creationFailed();

private:
    QString m_path;
    const GitScreenServices& m_services;
    QLineEdit* m_name;
    QLabel* m_error;
    QPushButton* m_create;
    TaskOwner m_tasks{QStringLiteral("com.velmora.git.new-branch"), TaskOwner::Kind::Serial, kGitWorkBound};
};

} // namespace velmora::git::views
