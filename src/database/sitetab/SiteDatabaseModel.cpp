/*
 * Holds the state behind a Rails site's database screens and does the slow work for it: reading
 * migrations and schema files and running Rails commands. Jobs take copies of what they need and
 * post their results back through a guarded pointer, so they never touch the model from the
 * worker. Tickets drop a load that a newer one has overtaken, while commands have a running flag
 * and a stop flag each. A command that succeeds starts a fresh load, since it may have changed the
 * migration state.
 */
#include "database/sitetab/SiteDatabaseModel.h"

#include "platform/MainThread.h"
#include "platform/ReleaseOnWorker.h"
#include "sites/rails/SchemaFileDiscovery.h"

#include <QRegularExpression>

#include <algorithm>

namespace velmora::database::sitetab {

namespace {

const QString kSeparator = QStringLiteral("\n---\n");

// The separator appears only when both streams have text; otherwise the one that has it stands
// alone.
QString joinedOutput(const rails::RailsCommandResult& result) {
    QStringList parts;
    if (!result.standardOutput.isEmpty())
        parts.append(result.standardOutput);
    if (!result.standardError.isEmpty())
        parts.append(result.standardError);
    return parts.join(kSeparator);
}

struct StatusOutcome {
    MigrationReport report;
    std::vector<DatabaseState> databases;
};

// The status report of the project, per database, or why it could not be had. A report that fails
// after listing some databases (a multi-database application where one is not created yet) keeps
// those rows; the databases it left out carry its error. Whether a database needs setting up is
// whether its file is there, never a guess from a failure.
Result<StatusOutcome, QString> fetchMigrationStatus(const rails::RailsSiteValues& site, const rails::RunLimits& limits) {
    using Outcome = Result<StatusOutcome, QString>;
    // The list comes from the project's own file, so it is there even when the report fails before
    // naming a database.
    StatusOutcome outcome{{}, readDevelopmentDatabases(site.projectPath)};
    const auto ran = rails::runRailsCommand(
        {QStringLiteral("bundle"), QStringLiteral("exec"), QStringLiteral("rails"), QStringLiteral("db:migrate:status")},
        site, limits);
    if (!ran)
        return Outcome::failure(ran.error());
    const rails::RailsCommandResult& result = ran.value();
    if (result.cancelled)
        return Outcome::failure(QStringLiteral("Cancelled"));
    outcome.report = parseMigrationStatus(result.standardOutput);
    const bool succeeded = result.exitStatus == 0 && !result.timedOut;
    const bool hasRows = outcome.report.status.upCount + outcome.report.status.downCount > 0;
    // The wording is looked for only after a failure, so a successful report is never taken for a
    // missing database.
    const bool saysMissing = !succeeded && reportsMissingDatabase(result.standardOutput + result.standardError);
    const QString failureText = statusFailureText(result.standardOutput, result.standardError);
    // A failure is passed on only when there is nothing to show. If `primary` lists 5 migrations
    // and `cache` then fails, hasRows is true and the outcome goes on: `primary` keeps its counts
    // and `cache` gets failureText.
    if (!succeeded && !hasRows && !saysMissing)
        return Outcome::failure(failureText);
    mergeStatus(outcome.databases, statusSections(result.standardOutput),
                succeeded ? std::nullopt : std::optional<QString>(failureText));
    // Set after the merge, because needsSetup judges the completed list and not the report alone.
    outcome.report.status.needsSetup = needsSetup(outcome.databases, saysMissing, hasRows);
    return outcome;
}

// Where `wanted` is in `files`: the same record, else the file of the same path read again.
std::optional<size_t> positionOf(const std::vector<SchemaFile>& files, const SchemaFile* wanted) {
    if (!wanted)
        return std::nullopt;
    for (size_t i = 0; i < files.size(); ++i) {
        if (files[i].id == wanted->id)
            return i;
    }
    // A second pass, so that a match by id anywhere in the list wins over an earlier match by
    // path.
    for (size_t i = 0; i < files.size(); ++i) {
        if (files[i].path == wanted->path && files[i].relativePath == wanted->relativePath)
            return i;
    }
    return std::nullopt;
}

// The first table of `file` with that name, or null.
const DatabaseTable* tableNamed(const SchemaFile& file, const QString& name) {
    const auto found = std::find_if(file.tables.begin(), file.tables.end(),
                                    [&name](const DatabaseTable& table) { return table.name == name; });
    // Points into `file`, so it lasts only as long as that file's tables stay unchanged.
    return found == file.tables.end() ? nullptr : &*found;
}

} // namespace

// Builds the argument list for a command, aimed at one database if a usable name is given: Migrate
// with "cache" gives db:migrate:cache. An empty name, or one such as "db/cache" that does not fit
// the pattern, gives the plain db:migrate.
QStringList commandArguments(DatabaseCommand command, const QString& database) {
    static const QString tasks[] = {QStringLiteral("db:migrate"), QStringLiteral("db:rollback"),
                                    QStringLiteral("db:reset"), QStringLiteral("db:setup")};
    static const QRegularExpression name(QStringLiteral("^[A-Za-z0-9_]+$"));
    // The enumerator's value is the index, so the order of `tasks` must follow DatabaseCommand.
    QString task = tasks[int(command)];
    if (name.match(database).hasMatch())
        task += u':' + database;
    return {QStringLiteral("bundle"), QStringLiteral("exec"), QStringLiteral("rails"), task};
}

QString failurePrefix(DatabaseCommand command) {
    switch (command) {
    case DatabaseCommand::Migrate: return QStringLiteral("Migration failed: ");
    case DatabaseCommand::Rollback: return QStringLiteral("Rollback failed: ");
    case DatabaseCommand::Reset: return QStringLiteral("Reset failed: ");
    // Setup leaves the switch for the return below, which also gives the function a value on every
    // path.
    case DatabaseCommand::Setup: break;
    }
    return QStringLiteral("Setup failed: ");
}

// Turns a finished run into a success flag and the text to show. The tests go from the most
// specific cause to the least, and each failure carries the command's prefix.
CommandOutcome describeOutcome(DatabaseCommand command, const Result<rails::RailsCommandResult, QString>& ran) {
    if (!ran)
        return {false, failurePrefix(command) + ran.error()};
    const rails::RailsCommandResult& result = ran.value();
    // Output that was not UTF-8 is said so once, before it.
    const QString output = (result.notUtf8 ? rails::notUtf8Note() + QStringLiteral("\n\n") : QString()) +
                           joinedOutput(result);
    // Tested before the exit status, because a stopped command may also report a failing status;
    // its partial output is not shown.
    if (result.cancelled)
        return {false, failurePrefix(command) + QStringLiteral("Cancelled")};
    // A timeout is a failure even if the exit status is 0.
    if (result.exitStatus != 0 || result.timedOut)
        return {false, failurePrefix(command) + (output.isEmpty() ? QStringLiteral("Command failed") : output)};
    return {true, output.isEmpty() ? QStringLiteral("Command completed successfully") : output};
}

// What a load carries from the worker to the model. When `error` is set the other fields keep
// their defaults, and applyLoad does not use them.
struct SiteDatabaseModel::Loaded {
    std::optional<QString> error;
    std::vector<RailsMigration> migrations;
    MigrationStatus status;
    DatabaseInfo info;
    std::vector<DatabaseState> databases;
};

SiteDatabaseModel::SiteDatabaseModel(rails::RailsSiteValues site, QObject* parent)
    : QObject(parent)
    , m_site(std::move(site)) {}

SiteDatabaseModel::~SiteDatabaseModel() {
    // Commands watch their own stop flags and not the flag of m_work, so each one still running
    // has to be told to stop here as well.
    for (const auto& stop : m_stops) {
        if (stop)
            stop->store(true);
    }
    m_work.cancel();
}

void SiteDatabaseModel::loadDatabaseData() {
    m_isLoading = true;
    m_errorMessage.reset();
    // Starting a new ticket is what makes an earlier load stale.
    const JobTracker::Ticket ticket = m_loads.start();
    emit managementChanged();
    QPointer<SiteDatabaseModel> guard(this);
    // The site is copied and the model reached only through the guard, since it may be destroyed
    // while Rails runs. The shared cancellation flag also serves as the stop flag of the command.
    m_work.async([guard, ticket, site = m_site, flag = m_work.cancelledFlag()] {
        Loaded loaded;
        MigrationListing listing = readMigrations(site.projectPath);
        const auto report = fetchMigrationStatus(site, rails::RunLimits{std::nullopt, flag});
        // The model is going away, so a cancelled report must not be taken for an error.
        if (*flag)
            return;
        // An error in reading the migrations comes before one of the report. Either leaves the
        // load without data, so the screen never mixes new migrations with an old status.
        if (listing.error)
            loaded.error = listing.error;
        else if (!report)
            loaded.error = report.error();
        else {
            loaded.migrations = withStatus(listing.migrations, report.value().report);
            loaded.status = report.value().report.status;
            loaded.databases = report.value().databases;
            loaded.info = readDatabaseInfo(site.projectPath);
        }
        postTo(guard, [ticket, loaded = std::move(loaded)](SiteDatabaseModel& model) mutable {
            // Checked when the result arrives, not on the worker, because a newer load can start
            // while the post is waiting. The dropped load leaves m_isLoading set; the newer one
            // clears it.
            if (ticket.isCurrent())
                model.applyLoad(std::move(loaded));
        });
    });
}

void SiteDatabaseModel::applyLoad(Loaded loaded) {
    if (loaded.error) {
        // The data of the last good load stays in place beside the error.
        m_errorMessage = loaded.error;
    } else {
        m_migrations = std::move(loaded.migrations);
        m_migrationStatus = loaded.status;
        m_databaseInfo = loaded.info;
        m_databases = std::move(loaded.databases);
    }
    m_isLoading = false;
    emit managementChanged();
}

void SiteDatabaseModel::run(DatabaseCommand command, const QString& database) {
    // A command cannot run twice at once, but different commands can, since the flags are kept per
    // command.
    if (isRunning(command))
        return;
    m_running[size_t(command)] = true;
    // A new flag for each run, shared by the model and the worker, so a stop meant for an earlier
    // run cannot reach this one.
    auto stop = std::make_shared<std::atomic<bool>>(false);
    m_stops[size_t(command)] = stop;
    emit managementChanged();
    QPointer<SiteDatabaseModel> guard(this);
    m_work.async([guard, command, arguments = commandArguments(command, database), site = m_site, stop,
                  gone = m_work.cancelledFlag()] {
        const auto ran = rails::runRailsCommand(arguments, site, rails::RunLimits{std::nullopt, stop});
        // `gone` tells that the model is being destroyed, while `stop` is a cancel by the user; a
        // cancelled command still goes on to report its outcome.
        if (*gone)
            return;
        postTo(guard, [command, outcome = describeOutcome(command, ran)](SiteDatabaseModel& model) {
            model.finishCommand(command, outcome);
        });
    });
}

void SiteDatabaseModel::cancel(DatabaseCommand command) {
    // Null when the command is not running. Setting the flag only asks for the stop: isRunning
    // stays true until finishCommand gets the outcome.
    if (const auto& stop = m_stops[size_t(command)])
        stop->store(true);
}

// Clears both flags before signalling, so listeners already see the command as finished. With
// several commands running, the output of the last to finish replaces the one before.
void SiteDatabaseModel::finishCommand(DatabaseCommand command, const CommandOutcome& outcome) {
    m_running[size_t(command)] = false;
    m_stops[size_t(command)].reset();
    m_migrationOutput = outcome.text;
    m_showingOutput = true;
    emit managementChanged();
    emit outputChanged();
    // A failed command starts no load, so the lists stay as they were.
    if (outcome.succeeded)
        loadDatabaseData();
}

bool SiteDatabaseModel::isRunning(DatabaseCommand command) const {
    return m_running[size_t(command)];
}

void SiteDatabaseModel::dismissOutput() {
    if (!m_showingOutput)
        return;
    // Only hides the output; the text is kept until the next command replaces it.
    m_showingOutput = false;
    emit outputChanged();
}

void SiteDatabaseModel::setSelectedTab(DatabaseTab tab) {
    if (tab == m_selectedTab)
        return;
    m_selectedTab = tab;
    emit tabChanged();
}

// Reloads what the selected tab shows; a tab other than these two has nothing to load here.
void SiteDatabaseModel::refreshCurrentTab() {
    if (m_selectedTab == DatabaseTab::Management)
        loadDatabaseData();
    else if (m_selectedTab == DatabaseTab::Schema)
        loadSchemaFiles();
}

void SiteDatabaseModel::loadSchemaFiles() {
    m_isLoadingSchema = true;
    emit schemaChanged();
    runTracked(
        m_work, this, m_schemaLoads.start(),
        [path = m_site.projectPath] { return SchemaFileDiscovery::discoverSchemaFiles(path); },
        [](SiteDatabaseModel& model, std::vector<SchemaFile> files) {
            // The selection moves to the new reading of the same file, or to its default one.
            std::optional<size_t> selected = positionOf(files, model.selectedSchema());
            // Done before the list is replaced: selectedSchema() points into the old list, and the
            // new index fits only `files`. From here until the exchange below the index and
            // m_schemaFiles do not belong together, so selectedSchema() must not be called in
            // between.
            model.m_selectedSchema = selected ? selected : positionOf(files, defaultSchema(files));
            auto previous = std::exchange(model.m_schemaFiles,
                                          std::make_shared<const std::vector<SchemaFile>>(std::move(files)));
            // So does the chosen table: the table of that name in the same file read again.
            if (model.m_selectedTable) {
                // selectedSchema() now reads the new list. If the old file is gone and the default
                // one took its place, the chosen table is cleared, even if the new file has a
                // table of that name.
                const DatabaseTable* table =
                    selected ? tableNamed(*model.selectedSchema(), model.m_selectedTable->name) : nullptr;
                model.m_selectedTable = table ? std::optional<DatabaseTable>(*table) : std::nullopt;
            }
            model.m_isLoadingSchema = false;
            emit model.schemaChanged();
            // The screens have let go of the previous reading; it is freed off the main thread.
            releaseOnWorker(model.m_work, std::move(previous));
        });
}

// Null when nothing is selected. The pointer goes into the current list and is good only until a
// load replaces it.
const SchemaFile* SiteDatabaseModel::selectedSchema() const {
    return m_selectedSchema ? &(*m_schemaFiles)[*m_selectedSchema] : nullptr;
}

std::shared_ptr<const std::vector<DatabaseTable>> SiteDatabaseModel::selectedTables() const {
    const SchemaFile* selected = selectedSchema();
    // Points at the tables of one file but shares ownership of the whole list, so a caller can
    // keep using them after a reload has replaced it.
    return selected ? std::shared_ptr<const std::vector<DatabaseTable>>(m_schemaFiles, &selected->tables)
                    : nullptr;
}

void SiteDatabaseModel::setSelectedSchema(const SchemaFile& schema) {
    // `schema` may come from an earlier reading; positionOf then finds the same file by its path.
    // A file no longer in the list leaves the selection as it is.
    const std::optional<size_t> selected = positionOf(*m_schemaFiles, &schema);
    if (!selected)
        return;
    m_selectedSchema = selected;
    emit schemaChanged();
}

void SiteDatabaseModel::setSelectedTable(const std::optional<DatabaseTable>& table) {
    // Keeps a copy, not a pointer into the list, so the choice outlives a reload, which then looks
    // it up again by name.
    m_selectedTable = table;
    emit schemaChanged();
}

void SiteDatabaseModel::setSearchText(const QString& text) {
    if (text == m_searchText)
        return;
    m_searchText = text;
    emit schemaChanged();
}

void SiteDatabaseModel::setViewMode(SchemaViewMode mode) {
    if (mode == m_viewMode)
        return;
    m_viewMode = mode;
    emit schemaChanged();
}

// The pointers refer to tables of the selected file, so ask again after schemaChanged instead of
// keeping them. Without a selection filterTables receives null.
std::vector<const DatabaseTable*> SiteDatabaseModel::filteredTables() const {
    return filterTables(selectedSchema(), m_searchText);
}

} // namespace velmora::database::sitetab
