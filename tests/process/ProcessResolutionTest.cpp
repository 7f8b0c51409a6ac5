/*
 * Tests the steps that turn a project folder into processes ready to run: reading a Procfile or
 * package.json, finding a port in a command, sharing out ports and building a script's command
 * line. The tests that read files write them into a temporary folder of their own, while the rest
 * pass values straight in. Failures come back as result values, so the tests compare the kind or
 * message of an error, and captured log text shows which branch was taken.
 */
#include "process/ProcessResolution.h"
#include "platform/SystemLog.h"
#include "support/QtPrinters.h"
#include "support/LogCapture.h"
#include "support/TempHome.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::resolution;
using Kind = ProcessManagerError::Kind;

namespace {

// Sets only the three fields a Procfile line can supply; the others, port among them, keep their
// defaults until assignPorts runs.
ProjectProcess proc(const QString& name, const QString& command, bool web) {
    ProjectProcess p;
    p.name = name;
    p.command = command;
    p.isWebProcess = web;
    return p;
}

// Returns only the path, so the caller's QTemporaryDir must outlive each use of it: its destructor
// removes the folder.
QString projectWith(const QTemporaryDir& dir, const QList<QPair<QString, QByteArray>>& files) {
    for (const auto& [name, contents] : files)
        test::writeFile(dir.filePath(name), contents);
    return dir.path();
}

TEST(ProcfileTest, ParsesNamesCommandsAndWebProcesses) {
    // The input mixes CRLF and LF line ends, blanks around names and commands, a comment, an empty
    // line and a word without a colon. The last three yield no process, which leaves five entries
    // in file order.
    const auto processes = parseProcfile(QStringLiteral(
        "# comment\r\n\r\nweb: bundle exec rails s -p 3000\r\njs:  yarn build --watch \n"
        "  Web_Server :\tcurl http://example.test:8080/x\njustaword\nwebpack: bin/webpack\nweb: again\n"));
    ASSERT_EQ(processes.size(), 5);
    EXPECT_EQ(processes[0], proc(QStringLiteral("web"), QStringLiteral("bundle exec rails s -p 3000"), true));
    EXPECT_EQ(processes[1], proc(QStringLiteral("js"), QStringLiteral("yarn build --watch"), false));
    EXPECT_EQ(processes[2].name, QStringLiteral("Web_Server"));
    // Only the first colon separates name from command, so those in the URL and before its port
    // survive.
    EXPECT_EQ(processes[2].command, QStringLiteral("curl http://example.test:8080/x"));
    // The web flag does not need the exact name "web": Web_Server and webpack both get it,
    // whatever their case, while js does not.
    EXPECT_TRUE(processes[2].isWebProcess);
    EXPECT_TRUE(processes[3].isWebProcess);                   // webpack
    EXPECT_EQ(processes[4].command, QStringLiteral("again")); // duplicates are kept
}

TEST(ProcfileTest, ProcfileDevWinsAndNamesTheKind) {
    QTemporaryDir dir;
    // Both files define web with different commands, so "b" shows which one was read. A merge of
    // the two would give three processes instead of two.
    projectWith(dir, {{QStringLiteral("Procfile"), "web: a\n"},
                      {QStringLiteral("Procfile.dev"), "web: b\nworker: c\n"}});
    const auto resolved = resolveProcesses(dir.path(), QStringLiteral("rails"));
    ASSERT_TRUE(resolved.ok());
    EXPECT_EQ(resolved.value().procfileType, ProcfileType::ProcfileDev);
    ASSERT_EQ(resolved.value().processes.size(), 2);
    EXPECT_EQ(resolved.value().processes[0].command, QStringLiteral("b"));
}

TEST(ProcfileTest, ProjectsWithoutProcfileAreRefusedOrAskForAScript) {
    QTemporaryDir dir;
    LogCapture log;
    struct Case {
        QString type;
        QString message;
    };
    // The folder stays empty throughout this loop, so each type reaches its own "not found"
    // message. The unknown type "bogus" is treated as a generic project, which the log check after
    // the loop confirms.
    for (const Case& c :
         {Case{QStringLiteral("rails"),
               QStringLiteral("Procfile not found at path: No Procfile found for Rails project")},
          Case{QStringLiteral("mixed"),
               QStringLiteral("Procfile not found at path: No Procfile found for Rails + Node.js project")},
          Case{QStringLiteral("bogus"),
               QStringLiteral("Procfile not found at path: No Procfile found for Generic project")},
          Case{QStringLiteral("nodejs"), QStringLiteral("package.json not found at path: ") + dir.path() +
                                             QStringLiteral("/package.json")}}) {
        const auto resolved = resolveProcesses(dir.path(), c.type);
        ASSERT_FALSE(resolved.ok());
        EXPECT_EQ(resolved.error().message(), c.message);
    }
    EXPECT_TRUE(log.contains(QStringLiteral("Site project type: generic")));

    // Drops what the loop logged, so the checks below can only match messages from the next call.
    log.clear();
    projectWith(dir,
                {{QStringLiteral("package.json"), R"({"scripts": {"dev": "vite", "build": "vite build"}})"}});
    const auto resolved = resolveProcesses(dir.path(), QStringLiteral("nodejs"));
    ASSERT_FALSE(resolved.ok());
    // A package.json with scripts still ends in an error, because no script has been chosen yet.
    // The error carries the two scripts for the caller to offer.
    EXPECT_EQ(resolved.error().kind, Kind::NodeScriptSelectionRequired);
    EXPECT_EQ(resolved.error().message(), QStringLiteral("Please select a script to run from package.json"));
    EXPECT_EQ(resolved.error().scripts.size(), 2);
    EXPECT_TRUE(log.contains(QStringLiteral("Directory contents: [\"package.json\"]")));
    EXPECT_TRUE(log.contains(QStringLiteral("Contains package.json: true")));
    EXPECT_TRUE(log.contains(QStringLiteral("Found 2 scripts in package.json")));
}

TEST(PackageJsonTest, ScriptsMustBeAnObjectOfStrings) {
    struct Case {
        QByteArray json;
        std::optional<qsizetype> scripts; // none: invalid
    };
    for (const Case& c :
         {Case{R"({"scripts": {}})", 0}, Case{R"({"scripts": {"dev": "vite"}})", 1},
          Case{R"({"scripts": {"dev": 1}})", std::nullopt}, Case{R"({"name": "x"})", std::nullopt},
          Case{R"({})", std::nullopt}, Case{R"([1])", std::nullopt}}) {
        // A new folder for each case keeps one case's package.json from reaching the next.
        QTemporaryDir dir;
        projectWith(dir, {{QStringLiteral("package.json"), c.json}});
        const auto scripts = loadPackageJsonScripts(dir.path());
        // Tests whether a count is present, not its value: an empty "scripts" object expects 0 and
        // still takes the success branch.
        if (c.scripts) {
            ASSERT_TRUE(scripts.ok()) << c.json.constData();
            EXPECT_EQ(scripts.value().size(), *c.scripts);
        } else {
            ASSERT_FALSE(scripts.ok()) << c.json.constData();
            // A non-string script, a missing "scripts" key and an array at the top level share
            // this message; text that isn't JSON at all is a FileError instead.
            EXPECT_EQ(scripts.error().message(),
                      QStringLiteral("Invalid package.json: No scripts found in package.json"));
        }
    }
    QTemporaryDir dir;
    projectWith(dir, {{QStringLiteral("package.json"), "{not json"}});
    EXPECT_EQ(loadPackageJsonScripts(dir.path()).error().kind, Kind::FileError);
}

TEST(PortDetectionTest, PatternsInOrder) {
    struct Case {
        QString command;
        std::optional<int> port;
    };
    // The flag may be upper case, joined by "=" or directly followed by its number. A variable
    // such as $PORT holds no number to read, so it gives no port.
    for (const Case& c :
         {Case{QStringLiteral("rails s -p 3000"), 3000}, Case{QStringLiteral("rails s -P 4000"), 4000},
          Case{QStringLiteral("node x --port 5001"), 5001}, Case{QStringLiteral("vite --port=5002"), 5002},
          Case{QStringLiteral("x -p5003"), 5003}, Case{QStringLiteral("PORT=5004 node app"), 5004},
          Case{QStringLiteral("node app --port $PORT"), std::nullopt},
          Case{QStringLiteral("bin/rails server"), std::nullopt}})
        EXPECT_EQ(detectPort(c.command), c.port) << c.command.toStdString();
    // The table already ran this command, but before the capture existed, so the call is repeated
    // to log its message again.
    LogCapture log;
    detectPort(QStringLiteral("node app --port $PORT"));
    EXPECT_TRUE(
        log.contains(QStringLiteral("Command uses $PORT environment variable: node app --port $PORT")));
}

TEST(PortAssignmentTest, FirstWebGetsTheSitePortOthersAFreshOne) {
    QList<ProjectProcess> processes{proc(QStringLiteral("web"), QStringLiteral("rails s"), true),
                                    proc(QStringLiteral("worker"), QStringLiteral("sidekiq"), false),
                                    proc(QStringLiteral("webpack"), QStringLiteral("bin/webpack"), true)};
    int httpPort = 3005;
    int next = 3100;
    // The allocator hands out 3100 first and counts up. Since webpack receives exactly 3100,
    // neither web, which takes the site's 3005, nor worker, which gets none, used it up.
    ASSERT_TRUE(assignPorts(processes, httpPort, [&]() -> Result<int, QString> { return next++; }).ok());
    EXPECT_EQ(processes[0].port, 3005);
    EXPECT_EQ(processes[1].port, std::nullopt);
    EXPECT_EQ(processes[2].port, 3100);
    EXPECT_EQ(httpPort, 3005);

    QList<ProjectProcess> named{
        proc(QStringLiteral("web"), QStringLiteral("bundle exec rails s -p 3000"), true)};
    // A port named in the command wins over the site port and is written back to httpPort, here
    // 3005 to 3000. The allocator always fails, so success shows it isn't needed for this.
    ASSERT_TRUE(assignPorts(named, httpPort, [] {
                    return Result<int, QString>::failure(QStringLiteral("none"));
                }).ok());
    EXPECT_EQ(named[0].port, 3000);
    EXPECT_EQ(httpPort, 3000);

    QList<ProjectProcess> two{proc(QStringLiteral("web"), QStringLiteral("a"), true),
                              proc(QStringLiteral("web2"), QStringLiteral("b"), true)};
    // Neither command names a port: the first process can take the site port, but the second needs
    // a fresh one, and the allocator's failure text becomes the error's message.
    const auto failed = assignPorts(
        two, httpPort, [] { return Result<int, QString>::failure(QStringLiteral("No available ports")); });
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().message(), QStringLiteral("No available ports"));
}

TEST(ScriptCommandTest, PrefixFollowsThePackageManager) {
    EXPECT_EQ(scriptRunCommand(QStringLiteral("dev"), std::nullopt, std::nullopt),
              QStringLiteral("npm run dev"));
    // The package manager counts only for a Node.js runtime, so Yarn is ignored under Ruby and npm
    // is used.
    EXPECT_EQ(scriptRunCommand(QStringLiteral("dev"), RuntimeType::Ruby, PackageManager::Yarn),
              QStringLiteral("npm run dev"));
    // Yarn takes the script name directly, whereas npm and pnpm need "run" before it.
    EXPECT_EQ(scriptRunCommand(QStringLiteral("dev"), RuntimeType::NodeJs, PackageManager::Yarn),
              QStringLiteral("yarn dev"));
    EXPECT_EQ(scriptRunCommand(QStringLiteral("dev"), RuntimeType::NodeJs, PackageManager::Pnpm),
              QStringLiteral("pnpm run dev"));
    EXPECT_EQ(scriptRunCommand(QStringLiteral("dev"), RuntimeType::NodeJs, std::nullopt),
              QStringLiteral("npm run dev"));
}

} // namespace
