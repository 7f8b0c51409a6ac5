/*
 * Builds small Rails project trees in temporary folders and checks which files SchemaFileDiscovery
 * takes for schema files and what it reads from them. Discovery looks in the project's db folder
 * and in the db folder of each engine, keeps the files whose text has a define call, and returns
 * them in a fixed order with version, tables and parser errors filled in. The log is checked as
 * well, because a folder that is missing is passed over silently while one that cannot be listed
 * is reported.
 */
#include "sites/rails/SchemaFileDiscovery.h"

#include "platform/SystemLog.h"
#include "support/TempHome.h"
#include "support/LogCapture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::test;
using namespace Qt::Literals::StringLiterals;

namespace {

// The two samples differ in their define call: only the bracketed form carries a Rails version.
// This one also has a column, so a test can see that the tables' contents are read.
const QByteArray plainSchema = "ActiveRecord::Schema.define(version: 2023_05_01_000000) do\n"
                               "  create_table \"users\" do |t|\n    t.string \"email\"\n  end\nend\n";
const QByteArray railsSchema = "ActiveRecord::Schema[7.1].define(version: 2024_01_15_120000) do\n"
                               "  create_table \"solid_cache_entries\" do |t|\n  end\nend\n";

// Keeps the order of the files, so a comparison with a list checks the sorting too.
QStringList relativePaths(const std::vector<SchemaFile>& files) {
    QStringList paths;
    for (const SchemaFile& file : files)
        paths << file.relativePath;
    return paths;
}

} // namespace

TEST(SchemaFileDiscovery, aProjectWithoutDbOrEnginesHasNoSchemaFiles) {
    QTemporaryDir project;
    LogCapture log;
    EXPECT_TRUE(SchemaFileDiscovery::discoverSchemaFiles(project.path()).empty());
    // A project folder that does not exist gives the same empty result as one without db.
    EXPECT_TRUE(SchemaFileDiscovery::discoverSchemaFiles(project.filePath(u"missing"_s)).empty());
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST(SchemaFileDiscovery, findsSchemaFilesOfTheProjectAndItsEnginesSortedByName) {
    QTemporaryDir project;
    writeFile(project.filePath(u"db/schema.rb"_s), railsSchema);
    writeFile(project.filePath(u"db/cache_schema.rb"_s), railsSchema);
    writeFile(project.filePath(u"db/queue_schema.rb"_s), plainSchema);
    // From here to the seeds file, the entries must all be left out: the first two by their names,
    // the next two because their text has no define call although their names fit.
    writeFile(project.filePath(u"db/structure.sql"_s), "CREATE TABLE users (id integer);\n");
    writeFile(project.filePath(u"db/schema.rb.bak"_s), plainSchema);
    writeFile(project.filePath(u"db/empty_schema.rb"_s), "");
    writeFile(project.filePath(u"db/seeds_schema.rb"_s), "puts 'no define call here'\n");
    writeFile(project.filePath(u"engines/blog/db/schema.rb"_s), plainSchema);
    // A plain file among the engine folders must not disturb the search.
    writeFile(project.filePath(u"engines/notes.txt"_s), "not an engine");

    // The path may be given with a trailing separator; relative paths are the same.
    const std::vector<SchemaFile> files = SchemaFileDiscovery::discoverSchemaFiles(project.path() + u'/');
    EXPECT_EQ(relativePaths(files), (QStringList{u"db/cache_schema.rb"_s, u"db/queue_schema.rb"_s,
                                                 u"db/schema.rb"_s, u"engines/blog/db/schema.rb"_s}));
    // The checks below use fixed positions: 1 is the queue schema, 2 the main schema and 3 the
    // engine's. A wrong count has to stop the test before they are read.
    ASSERT_EQ(files.size(), 4u);
    EXPECT_EQ(files[2].name, u"schema.rb");
    EXPECT_EQ(files[2].path, project.filePath(u"db/schema.rb"_s));
    // The version from the brackets is added to the schema version; the queue schema, written in
    // the plain form, shows the bare number.
    EXPECT_EQ(files[2].schemaVersion, u"2024_01_15_120000 (Rails 7.1)"_s);
    ASSERT_EQ(files[2].tables.size(), 1u);
    EXPECT_EQ(files[2].tables[0].name, u"solid_cache_entries");
    EXPECT_EQ(files[1].schemaVersion, u"2023_05_01_000000"_s);
    EXPECT_EQ(files[1].displayName(), u"Queue Schema");
    EXPECT_EQ(files[3].tables[0].columns[0].name, u"email");
    EXPECT_EQ(files[2].lastModified, QFileInfo(files[2].path).lastModified());
}

// A schema file is one with a define call of either form anywhere in it, also after other
// mentions of the schema class.
TEST(SchemaFileDiscovery, aFileIsASchemaFileWhenADefineCallOfEitherFormIsInIt) {
    QTemporaryDir project;
    // A mention that does not fit is skipped and the search goes on. The brackets must hold a
    // version, and .define must follow directly, with no blank or line break between. Only the
    // start of the word is compared, so .defines counts as well, which is why the case with empty
    // brackets and .defines is true.
    const struct {
        const char* text;
        bool schema;
    } cases[] = {
        {"ActiveRecord::Schema.define(version: 1) do\nend\n", true},
        {"ActiveRecord::Schema[8.0].define(version: 1) do\nend\n", true},
        {"# ActiveRecord::Schema is written by the dumper\nActiveRecord::Schema[7.2].define(version: 1) do\nend\n", true},
        {"# ActiveRecord::Schema[7.2] below\nActiveRecord::Schema.define(version: 1) do\nend\n", true},
        {"ActiveRecord::Schema.verbose = false\nActiveRecord::Schema[7.1].define do\nend\n", true},
        {"ActiveRecord::Schema.verbose = false\nActiveRecord::Schema[7.1] .define\n", false},
        {"ActiveRecord::Schema[].define\nActiveRecord::Schema.defines\n", true},
        {"ActiveRecord::Schema[].define\n", false},
        {"ActiveRecord::Schema\n.define\n", false},
    };
    int n = 0;
    for (const auto& c : cases) {
        // Each case gets its own file, 1_schema.rb, 2_schema.rb and so on.
        const QString path = project.filePath(u"db/"_s + QString::number(++n) + u"_schema.rb");
        writeFile(path, c.text);
        EXPECT_EQ(SchemaFileDiscovery::isValidSchemaFile(path), c.schema) << c.text;
    }
}

TEST(SchemaFileDiscovery, aSchemaWithUnreadableTablesIsListedWithTheParserErrors) {
    QTemporaryDir project;
    // The parser does not read a table name in parentheses. The define call still makes this a
    // schema file, so it is listed with no tables and an error that counts lines from 1.
    writeFile(project.filePath(u"db/schema.rb"_s),
              "ActiveRecord::Schema.define(version: 1) do\n  create_table(\"x\") do |t|\n  end\nend\n");
    const std::vector<SchemaFile> files = SchemaFileDiscovery::discoverSchemaFiles(project.path());
    ASSERT_EQ(files.size(), 1u);
    EXPECT_TRUE(files[0].tables.empty());
    EXPECT_EQ(files[0].errors, QStringList{u"Failed to parse table at line 2"_s});
}

TEST(SchemaFileDiscovery, schemaVersionsWithAndWithoutTheRailsVersion) {
    EXPECT_EQ(SchemaFileDiscovery::extractSchemaVersionWithRails(QString::fromUtf8(railsSchema)),
              u"2024_01_15_120000 (Rails 7.1)"_s);
    // Blanks inside the parentheses and quotes around the version are accepted, and neither ends
    // up in the result.
    EXPECT_EQ(SchemaFileDiscovery::extractSchemaVersionWithRails(
                  u"ActiveRecord::Schema.define( version: \"2019_02_03\" ) do"_s),
              u"2019_02_03"_s);
    // Text without a define call has no version, which is not the same as an empty one.
    EXPECT_EQ(SchemaFileDiscovery::extractSchemaVersionWithRails(u"puts 1"_s), std::nullopt);
}

TEST(SchemaFileDiscovery, aFolderThatCannotBeListedIsLoggedAndTheOtherIsStillSearched) {
    // A "db" that is a file exists but cannot be listed, by root neither, unlike a folder
    // without read permission.
    QTemporaryDir project;
    writeFile(project.filePath(u"db"_s), plainSchema);
    // This engine's schema must still be found after the search of db has failed.
    writeFile(project.filePath(u"engines/blog/db/schema.rb"_s), plainSchema);
    LogCapture log;
    const std::vector<SchemaFile> files = SchemaFileDiscovery::discoverSchemaFiles(project.path());
    EXPECT_EQ(relativePaths(files), QStringList{u"engines/blog/db/schema.rb"_s});
    EXPECT_TRUE(log.containsPart(u"Failed to scan db directory for schema files: Not a directory: "_s +
                                 project.filePath(u"db"_s)));
}
