#pragma once

#include "database/sitetab/DevelopmentDatabases.h"
#include "database/sitetab/SiteDatabaseRecords.h"
#include "platform/JobTracker.h"
#include "platform/TaskOwner.h"
#include "rails/RailsCommand.h"

#include <QObject>

#include <array>

namespace velmora::database::sitetab {

// The four database tasks the Management sub-tab runs.
enum class DatabaseCommand { Migrate, Rollback, Reset, Setup };
inline constexpr std::array kAllDatabaseCommands = {DatabaseCommand::Migrate, DatabaseCommand::Rollback,
                                                    DatabaseCommand::Reset, DatabaseCommand::Setup};
// "bundle", "exec", "rails", "db:<task>"; for one database of a multi-database application
// "db:<task>:<database>" (a name of letters, digits and underscores only; another is not passed).
QStringList commandArguments(DatabaseCommand command, const QString& database = {});
QString failurePrefix(DatabaseCommand command);        // "Migration failed: " ...

// What the output sheet shows of a finished command: the output (standard output, a "---" line
// and standard error, whichever are not empty), or the failure prefix and the reason.
struct CommandOutcome {
    bool succeeded = false;
    QString text;
};
CommandOutcome describeOutcome(DatabaseCommand command, const Result<rails::RailsCommandResult, QString>& ran);

// The state of a site's Database tab: migrations with their status, the database settings, the
// running database commands and their last output, and the schema browser's choices. Loads and
// commands run on the model's own workers and come back to the main thread; a newer load
// overtakes an older one. A command can be cancelled; destroying the model stops those still running.
class SiteDatabaseModel : public QObject {
    Q_OBJECT
public:
    explicit SiteDatabaseModel(rails::RailsSiteValues site, QObject* parent = nullptr);
    ~SiteDatabaseModel() override;

    const rails::RailsSiteValues& site() const { return m_site; }

    // Management data.
    void loadDatabaseData();
    bool isLoading() const { return m_isLoading; }
    const std::optional<QString>& errorMessage() const { return m_errorMessage; }
    const std::vector<RailsMigration>& migrations() const { return m_migrations; }
    const std::optional<MigrationStatus>& migrationStatus() const { return m_migrationStatus; }
    const std::optional<DatabaseInfo>& databaseInfo() const { return m_databaseInfo; }
    // Each development database with its rows in the last report, or the report's error for it.
    const std::vector<DatabaseState>& databases() const { return m_databases; }
    const std::optional<RailsMigration>& selectedMigration() const { return m_selectedMigration; }
    void setSelectedMigration(const RailsMigration& migration) { m_selectedMigration = migration; }

    // Commands; each marks itself as running until it ends, then shows its output. With a database
    // named, the command of that database alone (Rails asks for it with several databases).
    void run(DatabaseCommand command, const QString& database = {});
    // Stops the command's process; it then ends as failed with "Cancelled".
    void cancel(DatabaseCommand command);
    bool isRunning(DatabaseCommand command) const;
    const QString& migrationOutput() const { return m_migrationOutput; }
    bool showingMigrationOutput() const { return m_showingOutput; }
    void dismissOutput();

    // Sub-tab and the header's Refresh, which reloads what the selected sub-tab shows.
    DatabaseTab selectedTab() const { return m_selectedTab; }
    void setSelectedTab(DatabaseTab tab);
    void refreshCurrentTab();

    // Schema browser.
    void loadSchemaFiles();
    bool isLoadingSchema() const { return m_isLoadingSchema; }
    const std::vector<SchemaFile>& schemaFiles() const { return *m_schemaFiles; }
    // The selected file of schemaFiles(), or null. A new reading selects its file of the same path
    // as the one selected before, or its default one when that file is gone.
    const SchemaFile* selectedSchema() const;
    // The selected file's tables shared with the reading (null without a selection), for a view
    // that keeps them: it takes the new ones on schemaChanged(), after which the reading they
    // replaced is freed off the main thread.
    std::shared_ptr<const std::vector<DatabaseTable>> selectedTables() const;
    // Selects the file of schemaFiles() that is `schema` (or has its path); another is not selected.
    void setSelectedSchema(const SchemaFile& schema);
    const std::optional<DatabaseTable>& selectedTable() const { return m_selectedTable; }
    void setSelectedTable(const std::optional<DatabaseTable>& table);
    const QString& searchText() const { return m_searchText; }
    void setSearchText(const QString& text);
    SchemaViewMode viewMode() const { return m_viewMode; }
    void setViewMode(SchemaViewMode mode);
    // The selected file's tables that match the search, pointing into schemaFiles(): they are good
    // until the next schemaChanged().
    std::vector<const DatabaseTable*> filteredTables() const;

    // For tests and orderly shut-down.
    bool waitIdle(std::chrono::milliseconds timeout) { return m_work.waitIdle(timeout); }

signals:
    void managementChanged(); // loading, error, data or a running flag
    void schemaChanged();     // schema files, selection, search or view mode
    void tabChanged();
    void outputChanged();     // the sheet opened or closed

private:
    struct Loaded;
    void applyLoad(Loaded loaded);
    void finishCommand(DatabaseCommand command, const CommandOutcome& outcome);

    rails::RailsSiteValues m_site;
    DatabaseTab m_selectedTab = DatabaseTab::Management;
    std::vector<RailsMigration> m_migrations;
    bool m_isLoading = false;
    std::optional<QString> m_errorMessage;
    std::optional<MigrationStatus> m_migrationStatus;
    std::array<bool, 4> m_running{};
    std::array<std::shared_ptr<std::atomic<bool>>, 4> m_stops; // per running command
    QString m_migrationOutput;
    bool m_showingOutput = false;
    std::optional<RailsMigration> m_selectedMigration;
    std::optional<DatabaseInfo> m_databaseInfo;
    std::vector<DatabaseState> m_databases;
    // A replaced reading is freed on m_work.
    std::shared_ptr<const std::vector<SchemaFile>> m_schemaFiles =
        std::make_shared<const std::vector<SchemaFile>>();
    std::optional<size_t> m_selectedSchema; // into m_schemaFiles
    std::optional<DatabaseTable> m_selectedTable;
    QString m_searchText;
    bool m_isLoadingSchema = false;
    SchemaViewMode m_viewMode = SchemaViewMode::List;
    JobTracker m_loads;
    JobTracker m_schemaLoads;
    TaskOwner m_work{QStringLiteral("site database tab"), TaskOwner::Kind::Concurrent};
};

} // namespace velmora::database::sitetab
