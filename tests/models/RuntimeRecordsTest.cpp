/*
 * Checks the environment and installation task records through their own accessors, without saving
 * them to a store. A configuration or a list of steps goes in as a struct, is kept as JSON bytes,
 * and is decoded again on reading; the tests follow that path both ways and feed it broken JSON.
 * Folder paths and summaries are derived from type, version and configuration, so the tests change
 * the configuration on one record and ask again. Install folders also need a root, which is looked
 * up from the settings first and then passed to each path method.
 */
#include "models/InstallationTask.h"
#include "models/RuntimeEnvironment.h"
#include "platform/SystemLog.h"
#include "platform/UserDefaults.h"
#include "support/TempHome.h"
#include "support/LogCapture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

#include <gtest/gtest.h>

using namespace velmora;

namespace {
// An en dash with a space on either side, the separator that the summaries put between their
// parts.
const QString kDash = QStringLiteral(" \u2013 ");
}

TEST(RuntimeEnvironment, NewRecordDefaults) {
    test::TempHome home;
    RuntimeEnvironment e(QStringLiteral("Ruby 3.3"), RuntimeType::Ruby, QStringLiteral("3.3.0"));
    EXPECT_EQ(e.installationStatus(), InstallationStatus::Installed);
    EXPECT_TRUE(e.isInstalled());
    // Less-or-equal leaves room for the two stamps to be equal or to come from separate clock
    // readings.
    EXPECT_LE(e.createdAt(), e.updatedAt());
    EXPECT_FALSE(e.configuration().ruby);
    EXPECT_FALSE(e.configuration().nodejs);
    // A record with no configuration still holds a valid JSON object, not empty bytes.
    EXPECT_EQ(e.configurationData(), QByteArray("{}"));
}

TEST(RuntimeEnvironment, PathsFollowTheInstallRootSetting) {
    test::TempHome home;
    home.defaults().set(QStringLiteral("simplified_velmoraInstallPath"),
                        QStringLiteral("/Users/me/.velmora"));
    // The setting is taken as the whole root, with nothing appended; the default root further down
    // has "/.velmora" added to the home folder.
    const QString root = runtimeInstallRoot(home.defaults(), home.paths());
    EXPECT_EQ(root, QStringLiteral("/Users/me/.velmora"));
    RuntimeEnvironment ruby(QStringLiteral("R"), RuntimeType::Ruby, QStringLiteral("3.3.0"));
    // With no Ruby configuration set, the gem folder falls back to "default".
    EXPECT_EQ(ruby.gemHome(root), QStringLiteral("/Users/me/.velmora/versions/ruby/3.3.0/gems/default"));
    EXPECT_EQ(ruby.binPath(root), QStringLiteral("/Users/me/.velmora/versions/ruby/3.3.0/bin"));
    // The Node paths have no value on a Ruby record, so a caller must test them before use.
    EXPECT_FALSE(ruby.nodeBinPath(root));
    EXPECT_FALSE(ruby.nodeModulesPath(root));
    EXPECT_FALSE(ruby.packageManagerPath(root));
    ruby.setConfiguration({RubyConfiguration{QStringLiteral("blog"), {}, {}, {}}, {}});
    EXPECT_EQ(ruby.gemHome(root), QStringLiteral("/Users/me/.velmora/versions/ruby/3.3.0/gems/blog"));
    // An empty gemset name is not the same as no configuration: it is joined as it stands, so the
    // path ends in "gems/" and does not fall back to "default".
    ruby.setConfiguration({RubyConfiguration{QString(), {}, {}, {}}, {}});
    EXPECT_EQ(ruby.gemHome(root), QStringLiteral("/Users/me/.velmora/versions/ruby/3.3.0/gems/"));

    // The default root is ~/.velmora under the home folder.
    home.defaults().remove(QStringLiteral("simplified_velmoraInstallPath"));
    const QString defaultRoot = runtimeInstallRoot(home.defaults(), home.paths());
    RuntimeEnvironment node(QStringLiteral("N"), RuntimeType::NodeJs, QStringLiteral("20.11.0"));
    EXPECT_EQ(defaultRoot, home.path() + QStringLiteral("/.velmora"));
    const QString nodeRoot = defaultRoot + QStringLiteral("/versions/node/20.11.0");
    // A Node record has no value for gemHome() or binPath(), and none for packageManagerPath()
    // until a configuration names the manager.
    EXPECT_FALSE(node.gemHome(defaultRoot));
    EXPECT_FALSE(node.binPath(defaultRoot));
    EXPECT_FALSE(node.packageManagerPath(defaultRoot));
    // npm sits in the runtime's own bin folder, while yarn and pnpm are looked for among the
    // global modules, under lib/node_modules/.bin.
    const QList<QPair<PackageManager, QString>> managers{
        {PackageManager::Npm, nodeRoot + QStringLiteral("/bin/npm")},
        {PackageManager::Yarn, nodeRoot + QStringLiteral("/lib/node_modules/.bin/yarn")},
        {PackageManager::Pnpm, nodeRoot + QStringLiteral("/lib/node_modules/.bin/pnpm")}};
    for (const auto& [manager, path] : managers) {
        node.setConfiguration({{}, NodeConfiguration{manager, {}, {}, {}}});
        EXPECT_EQ(node.packageManagerPath(defaultRoot), path);
    }
}

TEST(RuntimeEnvironment, SummariesJoinTheirParts) {
    test::TempHome home;
    RuntimeEnvironment ruby(QStringLiteral("R"), RuntimeType::Ruby, QStringLiteral("3.3.0"));
    EXPECT_EQ(ruby.rubySummary(), QStringLiteral("Ruby 3.3.0"));
    ruby.setConfiguration({RubyConfiguration{QStringLiteral("blog"), {}, {}, {}}, {}});
    ruby.setProjectPath(QStringLiteral("/Users/me/code/blog"));
    EXPECT_EQ(ruby.rubySummary(), QStringLiteral("Ruby 3.3.0") + kDash + QStringLiteral("Gemset: blog") +
                                      kDash + QStringLiteral("Project: blog"));
    // Trailing slashes must not leave the project name empty: "/Users/me/code/shop//" still gives
    // "shop".
    ruby.setProjectPath(QStringLiteral("/Users/me/code/shop//"));
    EXPECT_EQ(ruby.rubySummary(), QStringLiteral("Ruby 3.3.0") + kDash + QStringLiteral("Gemset: blog") +
                                      kDash + QStringLiteral("Project: shop"));

    RuntimeEnvironment node(QStringLiteral("N"), RuntimeType::NodeJs, QStringLiteral("20.11.0"));
    node.setConfiguration({{}, NodeConfiguration{PackageManager::Yarn, {}, {}, {}}});
    EXPECT_EQ(node.nodeSummary(),
              QStringLiteral("Node.js 20.11.0") + kDash + QStringLiteral("Package Manager: Yarn"));
}

TEST(RuntimeEnvironment, StatusFlags) {
    test::TempHome home;
    RuntimeEnvironment e(QStringLiteral("R"), RuntimeType::Ruby, QStringLiteral("3.3.0"));
    // Only Installing and Verifying count as work under way; Pending has not begun, and Installed
    // and Failed are final for this flag.
    const QList<QPair<InstallationStatus, bool>> installing{{InstallationStatus::Pending, false},
                                                            {InstallationStatus::Installing, true},
                                                            {InstallationStatus::Installed, false},
                                                            {InstallationStatus::Failed, false},
                                                            {InstallationStatus::Verifying, true}};
    for (const auto& [status, expected] : installing) {
        e.setInstallationStatus(status);
        EXPECT_EQ(e.isInstalling(), expected) << rawValue(status).toStdString();
    }
}

TEST(EnvironmentConfiguration, RoundTripsAndOmitsAbsentFields) {
    EnvironmentConfiguration c;
    c.nodejs = NodeConfiguration{PackageManager::Yarn, {}, {}, {}};
    const QJsonObject json = QJsonDocument::fromJson(c.encode()).object();
    // Optional fields that are not set leave no key behind, and neither does the missing Ruby
    // part, but an empty registry list is written as [].
    EXPECT_EQ(
        json,
        QJsonDocument::fromJson(R"({"nodejs":{"packageManager":"yarn","customRegistries":[]}})").object());

    c.ruby = RubyConfiguration{
        QStringLiteral("g"), QStringLiteral("2.5.1"), {}, {QStringLiteral("https://gems.local")}};
    c.nodejs->nodeOptions = QStringLiteral("--max-old-space-size=4096");
    EXPECT_EQ(EnvironmentConfiguration::decode(c.encode()), c);
}

TEST(EnvironmentConfiguration, AnyFaultReadsAsEmpty) {
    // Decoding is all or nothing. In the fourth case the Node part is complete, yet it is dropped
    // because the Ruby part lacks a required list; the last two fail on an unknown manager and on
    // a missing one.
    const QByteArray cases[] = {
        "",
        "not json",
        "[]",
        R"({"ruby":{"gemsetName":"x"},"nodejs":{"packageManager":"npm","customRegistries":[]}})", // no
                                                                                                  // customGemSources
        R"({"nodejs":{"packageManager":"bun","customRegistries":[]}})",
        R"({"nodejs":{"customRegistries":[]}})",
    };
    for (const QByteArray& json : cases) {
        const EnvironmentConfiguration c = EnvironmentConfiguration::decode(json);
        EXPECT_FALSE(c.ruby) << json.constData();
        EXPECT_FALSE(c.nodejs) << json.constData();
    }
}

TEST(InstallationTask, NewTaskAndStepLogRoundTrip) {
    test::TempHome home;
    const QUuid environmentId = QUuid::createUuid();
    InstallationTask task(environmentId, InstallationPhase::Downloading);
    EXPECT_EQ(task.progress(), 0);
    EXPECT_EQ(task.currentMessage(), QStringLiteral("Preparing installation..."));
    EXPECT_FALSE(task.completedAt());
    EXPECT_FALSE(task.errorMessage());
    // The task was given an id alone, so no environment record is attached to it.
    EXPECT_EQ(task.environment(), nullptr);
    EXPECT_TRUE(task.steps().isEmpty());

    // The 123 milliseconds are there so that a conversion that rounds to whole seconds would fail
    // the timestamp comparison below.
    const QDateTime t0 = QDateTime::fromMSecsSinceEpoch(1700000000123, Qt::UTC);
    QList<InstallationStep> steps;
    for (int i = 0; i < 3; ++i)
        steps.append({QUuid::createUuid(), allInstallationPhases()[i], QStringLiteral("step %1").arg(i),
                      i / 3.0, t0.addSecs(i)});
    // Storing steps must not disturb the task's own times: the start stays as it was and the task
    // does not become completed.
    const QDateTime startedAt = task.startedAt();
    task.setSteps(steps);
    EXPECT_EQ(task.startedAt(), startedAt);
    EXPECT_FALSE(task.completedAt());

    // Two reads of the same data, to compare their ids below.
    const QList<InstallationStep> first = task.steps();
    const QList<InstallationStep> second = task.steps();
    ASSERT_EQ(first.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(first[i].phase, steps[i].phase);
        EXPECT_EQ(first[i].message, steps[i].message);
        EXPECT_DOUBLE_EQ(first[i].progress, steps[i].progress);
        EXPECT_EQ(first[i].timestamp, steps[i].timestamp);
        // Each call to steps() gives the decoded steps new ids, different from those stored and
        // from those of the last call. Match steps by position or content, never by id across
        // calls.
        EXPECT_NE(first[i].id, steps[i].id);
        EXPECT_NE(first[i].id, second[i].id);
    }
    // Time stamps count from 2001, not 1970.
    const auto stored = QJsonDocument::fromJson(task.stepsData()).array().first().toObject();
    // 978307200 is the number of seconds from 1970 to 2001, so the stored value is 721692800.123.
    EXPECT_NEAR(stored.value(QStringLiteral("timestamp")).toDouble(), 1700000000.123 - 978307200.0, 1e-6);
    // The id is written to the JSON, in upper case without braces, even though steps() does not
    // hand it back.
    EXPECT_EQ(stored.value(QStringLiteral("id")).toString(),
              steps[0].id.toString(QUuid::WithoutBraces).toUpper());
}

TEST(InstallationTask, UnreadableStepsReadEmptyAndUnencodableOnesAreNotWritten) {
    test::TempHome home;
    InstallationTask task(QUuid::createUuid(), InstallationPhase::Compiling);
    // In turn: a phase that does not exist, a step without its timestamp, and an object where an
    // array is expected.
    const QByteArray cases[] = {
        R"([{"phase":"brewing","message":"m","progress":0.1,"timestamp":1}])",
        R"([{"phase":"compiling","message":"m","progress":0.1}])",
        R"({"phase":"compiling"})",
    };
    for (const QByteArray& json : cases) {
        task.setStepsData(json);
        EXPECT_TRUE(task.steps().isEmpty()) << json.constData();
        // A failed read leaves the raw bytes as they were; nothing is reset to an empty list.
        EXPECT_EQ(task.stepsData(), json);
    }

    LogCapture log;
    // Starts from known bytes, so that the check after the failed write can tell kept data from
    // new data. JSON has no form for NaN, so encoding this step fails, the old bytes stay and the
    // failure is logged.
    task.setStepsData("[]");
    task.setSteps({{QUuid::createUuid(), InstallationPhase::Compiling, QStringLiteral("m"), std::nan(""),
                    QDateTime::currentDateTimeUtc()}});
    EXPECT_EQ(task.stepsData(), QByteArray("[]"));
    EXPECT_TRUE(log.containsPart(QStringLiteral("Failed to encode installation steps: ")));
}

TEST(RuntimeEnvironment, ActiveEnvironmentsSortNaturally) {
    test::TempHome home;
    RuntimeEnvironment a(QStringLiteral("ruby 3.10"), RuntimeType::Ruby, QStringLiteral("3.10"));
    RuntimeEnvironment b(QStringLiteral("Ruby 3.9"), RuntimeType::Ruby, QStringLiteral("3.9"));
    RuntimeEnvironment c(QStringLiteral("Ruby 2"), RuntimeType::Ruby, QStringLiteral("2"));
    a.setIsActive(true);
    b.setIsActive(true);
    const auto request = RuntimeEnvironment::activeEnvironmentsDescriptor();
    // c was never switched on: a new record starts inactive, and the predicate leaves it out.
    EXPECT_FALSE(request.predicate(c));
    // Numbers compare by value, 9 before 10; character by character, "3.10" would come before
    // "3.9" because 1 is less than 9.
    EXPECT_TRUE(request.sortBy(b, a));
    EXPECT_FALSE(request.sortBy(a, b));
    // Accented letters sort with their base letter.
    RuntimeEnvironment accented(QStringLiteral("Émile"), RuntimeType::Ruby, QStringLiteral("3.3"));
    // By code point É (U+00C9) comes after Z (U+005A), so a plain comparison would put these two
    // the other way round.
    RuntimeEnvironment plain(QStringLiteral("Zed"), RuntimeType::Ruby, QStringLiteral("3.3"));
    EXPECT_TRUE(request.sortBy(accented, plain));
    EXPECT_FALSE(request.sortBy(plain, accented));
}
