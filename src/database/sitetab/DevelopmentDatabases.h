#pragma once

#include <QString>

#include <optional>
#include <vector>

namespace velmora::database::sitetab {

// One database of the development section of config/database.yml, with what the Database tab
// learnt of it from the status report.
struct DatabaseState {
    QString name;     // "primary" for a section that names a single database
    QString database; // as the file names it ("db/development.sqlite3")
    bool isFile = false; // a SQLite file, which can be looked for
    bool exists = true;  // the file is there and not empty; a server database counts as there
    bool reported = false; // the status report listed it
    int upCount = 0;
    int downCount = 0;
    std::optional<QString> error; // why its status is missing from the report

    friend bool operator==(const DatabaseState&, const DatabaseState&) = default;
};

// The development databases of the project, in the file's order; for SQLite, whether each file
// exists (a relative path is taken from the project folder). None when the file is unreadable.
std::vector<DatabaseState> readDevelopmentDatabases(const QString& projectPath);

// The rows of a `db:migrate:status` report per "database: ..." heading; a report without
// headings counts as one section with an empty name.
struct StatusSection {
    QString database;
    int upCount = 0;
    int downCount = 0;
};
std::vector<StatusSection> statusSections(const QString& text);

// Puts the sections into the databases they name and gives every database the report left out
// the error of the failed report (none when it succeeded).
void mergeStatus(std::vector<DatabaseState>& databases, const std::vector<StatusSection>& sections,
                 const std::optional<QString>& failure);

// Why a status report failed: its standard error, else what it printed beside the rows.
QString statusFailureText(const QString& standardOutput, const QString& standardError);

// Whether a database needs setting up: a SQLite file of the section is not there. Server databases
// cannot be looked for; for them the report's own words decide (`reportSaysMissing`), and only
// when it listed no rows.
bool needsSetup(const std::vector<DatabaseState>& databases, bool reportSaysMissing, bool reportHasRows);

// The databases that exist and that Setup or Reset would write over, by name, for the question
// asked first; empty when none does.
QStringList existingDatabases(const std::vector<DatabaseState>& databases);

} // namespace velmora::database::sitetab
