#pragma once

#include "packages/EnvFile.h"
#include "platform/JobTracker.h"
#include "platform/TaskOwner.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListView;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace velmora {
class ProjectSite;
}

namespace velmora::packages::views {

class AddVariableSheet;
class EnvVariableModel;
class TabContent;
enum class EnvRowAction;

// "Line 4 is not a variable and is kept as it stands." for the lines the reader could not place.
QString unplacedNotice(const QList<qint64>& lines);

// The Environment tab: the variables of the project's .env file, masked unless shown, edited in
// place, added through a sheet and saved back so that only the changed lines differ. A save
// writes the list as it stood when Save was pressed; edits made meanwhile stay unsaved.
class SiteEnvironmentView : public QWidget {
    Q_OBJECT
public:
    enum class State { Loading, Error, Empty, List };

    // `openInEditor` opens a file in the user's editor (offered when the file cannot be read here).
    explicit SiteEnvironmentView(ProjectSite& site, QWidget* parent = nullptr,
                                 std::function<void(const QString&)> openInEditor = {});

    QString envFilePath() const;
    void reloadEnvFile();
    void saveEnvFile();
    void showAddSheet();
    void addVariable(const QString& name, const QString& value);
    void updateVariable(const EnvironmentVariable& variable);
    void deleteVariable(const QUuid& id);
    void setShowAllValues(bool show);

    State state() const;
    const EnvironmentVariables& variables() const { return m_variables; }
    bool hasUnsavedChanges() const { return packages::hasUnsavedChanges(m_variables, m_original); }
    int changeCount() const { return packages::changeCount(m_variables, m_original); }
    std::optional<QString> errorMessage() const { return m_error; }
    AddVariableSheet* addSheet() const;
    QListView* list() const { return m_list; }

signals:
    void loaded();
    void saved();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildHeader();
    QWidget* buildBanner();
    QWidget* buildListPage();
    QWidget* buildEditor(QWidget* parent);
    void save(bool overwrite);
    void askReloadOrOverwrite(const QString& message);
    void rowAction(const QUuid& id, EnvRowAction action);
    void startEditing(const QUuid& id);
    void finishEditing(bool save);
    void refresh();

    QPointer<ProjectSite> m_site;
    QString m_projectPath;
    EnvDocument m_document;
    EnvironmentVariables m_variables;
    EnvironmentVariables m_original;
    bool m_loading = false;
    std::optional<QString> m_error;
    QString m_newName;
    QString m_newValue;
    bool m_showAll = false;
    QHash<QUuid, EnvironmentVariable> m_rowCopies; // what each row shows once edited
    QSet<QUuid> m_revealed;
    std::optional<QUuid> m_editing;
    JobTracker m_readJobs; // a newer read drops the result of an older one
    // One save at a time: a save asked for while one runs starts from its result, so that it
    // writes over what the first wrote rather than finding the file changed under it.
    bool m_saving = false;
    bool m_saveAgain = false;

    EnvVariableModel* m_model;
    QCheckBox* m_showValues = nullptr;
    QPushButton* m_add = nullptr;
    QProgressBar* m_spinner = nullptr;
    QPushButton* m_reload = nullptr;
    QPushButton* m_saveAll = nullptr;
    QWidget* m_banner = nullptr;
    TabContent* m_content = nullptr;
    int m_emptyPage = 0;
    int m_listPage = 0;
    QListView* m_list = nullptr;
    QList<QPushButton*> m_rowButtons;
    QWidget* m_editor = nullptr;
    QLineEdit* m_editName = nullptr;
    QPlainTextEdit* m_editValue = nullptr;
    QLabel* m_editError = nullptr;
    QLabel* m_unplaced = nullptr;
    QPointer<AddVariableSheet> m_sheet;
    TaskOwner m_work{QStringLiteral("com.velmora.packages.env"), TaskOwner::Kind::Concurrent};
};

} // namespace velmora::packages::views
