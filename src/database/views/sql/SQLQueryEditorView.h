#pragma once

#include "database/CompactResult.h"
#include "database/DatabaseAdapter.h"
#include "database/views/sql/QueryTabBar.h"
#include "platform/TaskOwner.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;

namespace velmora {
class ProjectSite;
class UserDefaults;
} // namespace velmora

namespace velmora::database {
class DatabaseConnectionManager;
class QueryHistoryService;
} // namespace velmora::database

namespace velmora::database::views {

class QueryHistoryListModel;
class QueryListPage;
class QueryTemplateListModel;
class ResultsPane;
class SaveQueryDialog;
class SavedQueryListModel;

// The Query mode of the database manager: type an SQL statement, run it over the site's open
// connection and read its result as a grid or the database's error. Three more tabs list the
// statements run before, the saved queries (with favourites) and the built-in templates; choosing
// one loads its text into the editor. A statement runs off the main thread on the editor's own
// worker and can be cancelled; leaving the screen cancels it.
class SQLQueryEditorView : public QWidget {
    Q_OBJECT
public:
    SQLQueryEditorView(ProjectSite& site, DatabaseConnectionManager& connectionManager, UserDefaults& defaults,
                       QWidget* parent = nullptr);
    ~SQLQueryEditorView() override;

    void executeQuery();
    // End the transaction that a statement opened: its changes are kept, or undone.
    void commitTransaction();
    void rollbackTransaction();
    void clearQuery();
    // Stops the running statement; its run then ends with the database's "interrupted" error.
    void cancelExecution();
    void selectTab(QueryTab tab);
    SaveQueryDialog* openSaveDialog();
    void exportResult();
    std::optional<qint64> badgeCount(QueryTab tab) const;

    QString queryText() const;
    void setQueryText(const QString& text);
    bool isExecuting() const { return m_isExecuting; }
    // A statement (BEGIN, SAVEPOINT) left a transaction open on the editor's connection.
    bool isInTransaction() const { return m_inTransaction; }
    QueryTab selectedTab() const { return m_selectedTab; }
    const std::optional<QString>& errorMessage() const { return m_errorMessage; }
    std::shared_ptr<const CompactResult> queryResult() const { return m_result; }

    QPlainTextEdit* editor() const { return m_editor; }
    QPushButton* executeButton() const { return m_execute; }
    QPushButton* saveButton() const { return m_save; }
    QPushButton* clearButton() const { return m_clear; }
    QPushButton* cancelButton() const { return m_cancel; }
    QWidget* transactionBar() const { return m_transactionRow; }
    QPushButton* commitButton() const { return m_commit; }
    QPushButton* rollbackButton() const { return m_rollback; }
    QLabel* connectionLabel() const { return m_connection; }
    QueryTabBar* tabBar() const { return m_tabBar; }
    ResultsPane* results() const { return m_results; }
    QueryListPage* historyPage() const { return m_historyPage; }
    QueryListPage* savedPage() const { return m_savedPage; }
    QueryListPage* templatesPage() const { return m_templatesPage; }
    QueryHistoryService& historyService() const { return *m_history; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void executionFinished();
    void exportFinished(const QString& error); // empty on success

private:
    struct Outcome;

    QWidget* makeHeader();
    void askAboutOpenTransaction(std::function<void()> goBack);
    QWidget* makeEditorPage();
    void makeListPages();
    void wireHistoryPage();
    void wireSavedPage();
    void runStatement(const QString& sql);
    void finishExecution(const QString& sql, Outcome outcome);
    QWidget* makeTransactionBar(QWidget* parent);
    void refreshButtons();
    void refreshConnection();
    void refreshHistory();
    void refreshSaved();
    void chooseSavedQuery(const QModelIndex& index);
    void toggleFavorite(const QModelIndex& index);
    void refreshFavoriteAction();

    QPointer<ProjectSite> m_site;
    DatabaseConnectionManager& m_connectionManager;
    QueryHistoryService* m_history;
    QueryHistoryListModel* m_historyModel;
    SavedQueryListModel* m_savedModel;
    QueryTemplateListModel* m_templateModel;

    bool m_isExecuting = false;
    bool m_inTransaction = false;
    QueryTab m_selectedTab = QueryTab::Editor;
    std::optional<QString> m_errorMessage;
    std::shared_ptr<const CompactResult> m_result;
    QueryControl m_control;

    QLabel* m_connection = nullptr;
    QPushButton* m_execute = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_clear = nullptr;
    QPushButton* m_cancel = nullptr;
    QWidget* m_executingRow = nullptr;
    QWidget* m_transactionRow = nullptr;
    QPushButton* m_commit = nullptr;
    QPushButton* m_rollback = nullptr;
    QPlainTextEdit* m_editor = nullptr;
    QueryTabBar* m_tabBar = nullptr;
    QStackedWidget* m_pages = nullptr;
    ResultsPane* m_results = nullptr;
    QueryListPage* m_historyPage = nullptr;
    QueryListPage* m_savedPage = nullptr;
    QueryListPage* m_templatesPage = nullptr;
    QPushButton* m_favoriteAction = nullptr;

    TaskOwner m_tasks{QStringLiteral("database.sql-editor")};
};

// How the database manager page makes the editor: the user defaults that keep the history and the
// saved queries are bound here, so the page passes only the site and its connection.
using SqlEditorFactory = std::function<QWidget*(ProjectSite&, DatabaseConnectionManager&, QWidget*)>;
SqlEditorFactory sqlEditorFactory(UserDefaults& defaults);

// The CSV text of a result: a header line of the column names, then one line per row; NULL is the
// empty field, and a field holding a comma, a double quote, CR or LF is quoted with inner quotes
// doubled. Lines end with LF, none after the last.
QByteArray resultCsv(const CompactResult& result);

// "Connected to " and the database's name: a SQLite file's name without its folders, any other
// database as it is.
QString connectedToText(const DatabaseConnectionInfo& info);

} // namespace velmora::database::views
