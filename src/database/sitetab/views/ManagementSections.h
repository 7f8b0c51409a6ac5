#pragma once

#include "database/sitetab/DevelopmentDatabases.h"
#include "database/sitetab/SiteDatabaseRecords.h"

#include <QToolButton>

#include <array>
#include <functional>

class QLabel;

namespace velmora::database::sitetab::views {

// The Management sub-tab's sections. They show what they are given, keep no state and report
// presses through the callbacks they are given; the page builds them again after every change.

// The development database's adapter, name, host and port as cards.
QWidget* makeDatabaseInfoSection(const DatabaseInfo& info, QWidget* parent);

// One database task: its symbol over its title, tinted while it can run; "Running..." while it runs,
// when a press cancels it.
class DatabaseActionButton : public QToolButton {
    Q_OBJECT
public:
    DatabaseActionButton(const QString& title, const QString& symbol, const QColor& color, bool isRunning,
                         bool isEnabled, QWidget* parent = nullptr);
};

struct MigrationActions {
    std::function<void()> onMigrate;
    std::function<void()> onRollback;
    std::function<void()> onReset;
    std::function<void()> onSetup;
    // A press on a running task's button, by its place in Migrate, Rollback, Reset, Setup.
    std::function<void(size_t)> onCancel;
};

// The Applied, Pending and Status cards and the four database actions.
QWidget* makeMigrationStatusSection(const MigrationStatus& status, const std::array<bool, 4>& running,
                                    const MigrationActions& actions, QWidget* parent);

// One line per development database: its rows in the status report, that it is not created yet,
// or why the report left it out. None for a single database the report listed.
QWidget* makeDatabaseStatesSection(const std::vector<DatabaseState>& databases, QWidget* parent);
// The line of one database, as that section shows it.
QString databaseStateText(const DatabaseState& database);

// The status capsule of a migration: "Applied", "Pending" or "Unknown".
QLabel* makeStatusBadge(MigrationRunStatus status, QWidget* parent);

// The migrations, newest first, one pressable row each; "No migrations found" without any.
QWidget* makeMigrationsListSection(const std::vector<RailsMigration>& migrations,
                                   const std::function<void(const RailsMigration&)>& onSelected, QWidget* parent);

// The texts of the third status card: its value, colour and symbol.
struct StatusCardLook {
    QString value;
    QColor color;
    QString symbol;
};
StatusCardLook overallStatus(const MigrationStatus& status);

} // namespace velmora::database::sitetab::views
