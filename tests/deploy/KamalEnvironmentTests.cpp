/*
 * Checks how the environment of a Kamal command is layered from the application's variables, the
 * destination, the project's .env and .kamal/secrets and the active Ruby environment, and how the
 * secrets file is parsed and created. A test writes files below a temporary home, then calls
 * build() or one of the parsing functions and looks up single variables. build() reads the files
 * anew, so a test can add a layer and build again to see which one wins. Several tests also
 * capture the log, which may name a secret but must not show its value.
 */
#include "deploy/KamalEnvironment.h"
#include "platform/SystemLog.h"
#include "support/LogCapture.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace velmora;
using namespace velmora::deploy;

namespace {

class KamalEnvironmentTest : public ::testing::Test {
protected:
    test::TempHome home;
    QString project = home.file(QStringLiteral("shop"));
    // Takes the place of the application's own environment, so the results do not depend on the
    // machine that runs the tests.
    kamal::Environment process{{QStringLiteral("PATH"), QStringLiteral("/app/bin")},
                               {QStringLiteral("HOME"), home.path()},
                               {QStringLiteral("SYSTEM_ONLY"), QStringLiteral("sys")}};

    void SetUp() override { QDir().mkpath(project); }
    void write(const QString& relative, const QByteArray& text) { test::writeFile(project + QLatin1Char('/') + relative, text); }
    void activeEnvironment(const QByteArray& text) { test::writeFile(home.paths().configDir() + QStringLiteral("/active-environment"), text); }
    kamal::Environment build(const QString& destination = QStringLiteral("production")) {
        return kamal::buildCommandEnvironment(destination, project, home.paths(), process);
    }
    // The folders that come before any inherited or configured PATH, in search order: the shims
    // first, then the application's own binaries, then the system's.
    QString fixedPath() const {
        return home.paths().shimsDir() + QLatin1Char(':') + home.paths().binDir() +
               QStringLiteral(":/usr/local/bin:/opt/homebrew/bin:/usr/bin:/bin:/usr/sbin:/sbin");
    }
};

} // namespace

TEST_F(KamalEnvironmentTest, DestinationDotenvAndSecretsLayerInOrder) {
    // With no files in the project, RAILS_ENV is simply the destination.
    EXPECT_EQ(build(QStringLiteral("staging")).value(QStringLiteral("RAILS_ENV")), QStringLiteral("staging"));
    // The .env file overrides the RAILS_ENV derived from the destination, but not VELMORA_ROOT:
    // that value still comes from the application's paths.
    write(QStringLiteral(".env"), "RAILS_ENV=fromenv\nGEM_HOME=/dotenv/gems\nVELMORA_ROOT=/elsewhere\n");
    auto env = build();
    EXPECT_EQ(env.value(QStringLiteral("RAILS_ENV")), QStringLiteral("fromenv"));
    EXPECT_EQ(env.value(QStringLiteral("GEM_HOME")), QStringLiteral("/dotenv/gems"));
    EXPECT_EQ(env.value(QStringLiteral("VELMORA_ROOT")), home.paths().velmoraRoot());
    // The secrets file is laid over .env, so its RAILS_ENV wins in turn.
    write(QStringLiteral(".kamal/secrets"), "RAILS_ENV=x\n");
    EXPECT_EQ(build().value(QStringLiteral("RAILS_ENV")), QStringLiteral("x"));
}

TEST_F(KamalEnvironmentTest, PathPutsTheRuntimeAndFixedFoldersBeforeAnyOtherPath) {
    EXPECT_EQ(build().value(QStringLiteral("PATH")), fixedPath() + QStringLiteral(":/app/bin"));
    // A PATH from .env takes the place of the application's: /app/bin is gone, while the fixed
    // folders stay in front.
    write(QStringLiteral(".env"), "PATH=/custom/bin\n");
    EXPECT_EQ(build().value(QStringLiteral("PATH")), fixedPath() + QStringLiteral(":/custom/bin"));

    // The last line has spaces around its equals sign. They are not trimmed, so it defines a key
    // with a space at its end and leaves the first RUBY_ROOT alone.
    activeEnvironment("RUBY_ROOT=\"/r\"\nRUBY_BIN_PATH=\"/r/bin\"\nGEM_HOME=\"/r/gems\"\nRUBY_ROOT = \"/spaced\"\n");
    const auto env = build();
    // The active Ruby's folder goes in front even of the shims, so its executables are found
    // first.
    EXPECT_TRUE(env.value(QStringLiteral("PATH")).startsWith(QStringLiteral("/r/bin:") + home.paths().shimsDir()));
    EXPECT_EQ(env.value(QStringLiteral("RUBY_BIN_PATH")), QStringLiteral("/r/bin"));
    EXPECT_EQ(env.value(QStringLiteral("RUBY_ROOT")), QStringLiteral("/r"));
    EXPECT_EQ(env.value(QStringLiteral("GEM_HOME")), QStringLiteral("/r/gems")); // over the .env one
    // The value starts with a space and not with a quote, so the opening quote stays in it while
    // the closing one is removed.
    EXPECT_EQ(kamal::readActiveEnvironment(home.paths()).value(QStringLiteral("RUBY_ROOT ")), QStringLiteral(" \"/spaced"));
}

TEST_F(KamalEnvironmentTest, SecretsResolveFilesThenVariablesAndLogOnlyNames) {
    write(QStringLiteral("config/master.key"), "m4ster\n");
    write(QStringLiteral("ref.txt"), "$TOKEN_PART-x\n");
    test::writeFile(home.file(QStringLiteral("abs.txt")), "absolute\n");
    // Each line tries one rule of the parser. The absolute path is filled in through %1 because
    // the temporary home differs from run to run.
    const QString text = QStringLiteral(
        "# comment\nRAILS_MASTER_KEY=$(cat config/master.key)\nABS=$(cat %1)\nMISSING=$(cat nothere)\n"
        "NESTED=$(cat ref.txt)\nQUOTED=\"q\"\n NAME = value \nBRACED=${TOKEN_PART}\nLOWER=$token_part\n"
        "MIXED=$Name\nSYS=$SYSTEM_ONLY\nNONE=$NOT_SET_ANYWHERE\nnoequals\n")
                             .arg(home.file(QStringLiteral("abs.txt")));
    LogCapture log;
    // The first map holds the variables loaded so far, the last argument the system's; SYSTEM_ONLY
    // is found only in the latter.
    const auto pairs = kamal::parseSecrets(text, project, {{QStringLiteral("TOKEN_PART"), QStringLiteral("s3cr3t")},
                                                           {QStringLiteral("N"), QStringLiteral("en")}},
                                           process);
    EXPECT_EQ(pairs.value(QStringLiteral("RAILS_MASTER_KEY")), QStringLiteral("m4ster"));
    EXPECT_EQ(pairs.value(QStringLiteral("ABS")), QStringLiteral("absolute"));
    // A reference that cannot be resolved stays as written, so the value is neither empty nor
    // missing.
    EXPECT_EQ(pairs.value(QStringLiteral("MISSING")), QStringLiteral("$(cat nothere)"));
    // What a file holds is resolved once more: ref.txt contains $TOKEN_PART-x, and the variable's
    // value takes the place of the name before the hyphen.
    EXPECT_EQ(pairs.value(QStringLiteral("NESTED")), QStringLiteral("s3cr3t-x"));
    // Quotes are kept here, unlike in the active environment file.
    EXPECT_EQ(pairs.value(QStringLiteral("QUOTED")), QStringLiteral("\"q\""));
    EXPECT_EQ(pairs.value(QStringLiteral("NAME")), QStringLiteral("value"));
    // The form with braces is not resolved, and neither is a name in lower case.
    EXPECT_EQ(pairs.value(QStringLiteral("BRACED")), QStringLiteral("${TOKEN_PART}"));
    EXPECT_EQ(pairs.value(QStringLiteral("LOWER")), QStringLiteral("$token_part"));
    // A variable name ends at the first lower-case letter. In $Name just N is the name, its value
    // is en, and the remaining ame follows: ename.
    EXPECT_EQ(pairs.value(QStringLiteral("MIXED")), QStringLiteral("ename"));
    EXPECT_EQ(pairs.value(QStringLiteral("SYS")), QStringLiteral("sys"));
    EXPECT_EQ(pairs.value(QStringLiteral("NONE")), QStringLiteral("$NOT_SET_ANYWHERE"));
    EXPECT_FALSE(pairs.contains(QStringLiteral("noequals")));
    EXPECT_TRUE(log.contains(QStringLiteral("DEBUG: Loaded secret RAILS_MASTER_KEY")));
    EXPECT_TRUE(log.contains(QStringLiteral("DEBUG: Found SYSTEM_ONLY in system environment")));
    EXPECT_TRUE(log.containsPart(QStringLiteral("Environment variable NOT_SET_ANYWHERE not found")));
    for (const char* secret : {"m4ster", "s3cr3t", "absolute"})
        EXPECT_FALSE(log.containsPart(QString::fromLatin1(secret))) << secret;
}

TEST_F(KamalEnvironmentTest, RegistryPasswordComesFromDotenvFirstThenTheApplication) {
    // The secret refers to a variable of its own name. As long as no layer has a value for it, the
    // reference stays as text.
    write(QStringLiteral(".kamal/secrets"), "KAMAL_REGISTRY_PASSWORD=$KAMAL_REGISTRY_PASSWORD\n");
    EXPECT_EQ(build().value(QStringLiteral("KAMAL_REGISTRY_PASSWORD")), QStringLiteral("$KAMAL_REGISTRY_PASSWORD"));
    // The application's variables are loaded before the secrets are resolved, so the reference now
    // finds this value.
    process.insert(QStringLiteral("KAMAL_REGISTRY_PASSWORD"), QStringLiteral("from-app"));
    LogCapture log;
    EXPECT_EQ(build().value(QStringLiteral("KAMAL_REGISTRY_PASSWORD")), QStringLiteral("from-app"));
    EXPECT_TRUE(log.contains(QStringLiteral("DEBUG: Found KAMAL_REGISTRY_PASSWORD in loaded environment")));
    EXPECT_TRUE(log.contains(QStringLiteral("DEBUG: Loaded 1 secrets from .kamal/secrets")));
    // .env is laid over the application's variables before the secrets are read, so its value is
    // the one the reference finds.
    write(QStringLiteral(".env"), "KAMAL_REGISTRY_PASSWORD=from-dotenv\n");
    EXPECT_EQ(build().value(QStringLiteral("KAMAL_REGISTRY_PASSWORD")), QStringLiteral("from-dotenv"));
}

TEST_F(KamalEnvironmentTest, SecretsFileIsCreatedOwnerOnlyFromTheTemplateAndNeverReplaced) {
    const QString path = project + QStringLiteral("/.kamal/secrets");
    ASSERT_TRUE(kamal::createSecretsFileIfNeeded(project));
    QFileInfo info(path);
    // The mask keeps just the read and write bits of group and others; none of them may be set.
    EXPECT_EQ(info.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup |
                                    QFileDevice::WriteOther),
              QFileDevice::Permissions());
    const QString text = QString::fromUtf8(test::readFile(path));
    EXPECT_EQ(text, kamal::secretsFileTemplate(project));
    const QStringList lines = text.split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 22);
    // Indexes count from 0, so this is the seventeenth line. Without a config/master.key it is a
    // commented placeholder, and with one the same line becomes an active $(cat ...) reference.
    EXPECT_EQ(lines[16], QStringLiteral("# RAILS_MASTER_KEY=fill_in_app_credential_now"));
    EXPECT_TRUE(lines[10].startsWith(QStringLiteral("# ")));
    EXPECT_FALSE(text.endsWith(QLatin1Char('\n')));

    write(QStringLiteral("config/master.key"), "k\n");
    EXPECT_EQ(kamal::secretsFileTemplate(project).split(QLatin1Char('\n'))[16],
              QStringLiteral("RAILS_MASTER_KEY=$(cat config/master.key)"));
    // The file now has the user's content. A second call has to succeed, keep it byte for byte and
    // log nothing.
    write(QStringLiteral(".kamal/secrets"), "MINE=1\n");
    LogCapture log;
    ASSERT_TRUE(kamal::createSecretsFileIfNeeded(project));
    EXPECT_EQ(test::readFile(path), QByteArray("MINE=1\n"));
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST_F(KamalEnvironmentTest, SecretsFolderThatCannotBeMadeIsAnError) {
    // A plain file named .kamal blocks the folder. Unlike missing permissions, this stops the
    // creation for the root user too.
    write(QStringLiteral(".kamal"), "a file in the way");
    const auto created = kamal::createSecretsFileIfNeeded(project);
    ASSERT_FALSE(created);
    EXPECT_FALSE(created.error().isEmpty());
}

TEST_F(KamalEnvironmentTest, ActiveEnvironmentValuesComeBackAsTheShellReadsThem) {
    // Besides the C++ escapes, the file has a backslash before the dollar sign, the quotes, the
    // backticks and the backslash inside the value, and each of them has to be removed. The last
    // line ends without a line break and has a second equals sign in its value: the split is at
    // the first one.
    activeEnvironment("RUBY_ROOT=\"/h/\\$x \\\"q\\\" \\`y\\` \\\\z\"\nGEM_HOME=\"/h/a=b/gems\"");
    const auto pairs = kamal::readActiveEnvironment(home.paths());
    EXPECT_EQ(pairs.value(QStringLiteral("RUBY_ROOT")), QStringLiteral("/h/$x \"q\" `y` \\z"));
    EXPECT_EQ(pairs.value(QStringLiteral("GEM_HOME")), QStringLiteral("/h/a=b/gems"));
}

// The project names the files that $(cat FILE) reads: a FIFO would hang the read and /dev/zero
// would fill the memory. Only a regular file within the size cap is read; anything else is left as
// written and named, and the secrets file itself is held to the same rule.
TEST_F(KamalEnvironmentTest, CatReadsOnlyRegularFilesWithinTheCap) {
    const QString fifo = project + QStringLiteral("/pipe");
    // Nothing ever opens this FIFO for writing, so a plain blocking open for reading would never
    // return.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // One byte above the cap, the smallest size that has to be refused.
    write(QStringLiteral("big"), QByteArray(kamal::kMaxSecretFileBytes + 1, 'x'));
    write(QStringLiteral("fine"), "ok\n");
    // A link is judged by what it points to, so a link inside the project does not make a device
    // readable.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), project + QStringLiteral("/zero")));
    const QString text = QStringLiteral("A=$(cat pipe)\nB=$(cat /dev/zero)\nC=$(cat zero)\nD=$(cat big)\n"
                                        "E=$(cat fine)\nF=$(cat .)\nG=$(cat nothere)\n");
    LogCapture log;
    QStringList problems;
    const auto pairs = kamal::parseSecrets(text, project, {}, process, &problems);
    EXPECT_EQ(pairs.value(QStringLiteral("A")), QStringLiteral("$(cat pipe)"));
    EXPECT_EQ(pairs.value(QStringLiteral("B")), QStringLiteral("$(cat /dev/zero)"));
    EXPECT_EQ(pairs.value(QStringLiteral("C")), QStringLiteral("$(cat zero)"));
    EXPECT_EQ(pairs.value(QStringLiteral("D")), QStringLiteral("$(cat big)"));
    EXPECT_EQ(pairs.value(QStringLiteral("E")), QStringLiteral("ok"));
    EXPECT_EQ(pairs.value(QStringLiteral("G")), QStringLiteral("$(cat nothere)"));
    // Five problems for seven lines: fine was read, and the missing file stays as written without
    // being reported here. Relative names are reported with the project's path in front, and the
    // link under its own name, not its target's.
    const QStringList expected{
        QStringLiteral(".kamal/secrets: $(cat pipe) was not read: ") + fifo + QStringLiteral(" is not a regular file"),
        QStringLiteral(".kamal/secrets: $(cat /dev/zero) was not read: /dev/zero is not a regular file"),
        QStringLiteral(".kamal/secrets: $(cat zero) was not read: ") + project + QStringLiteral("/zero is not a regular file"),
        QStringLiteral(".kamal/secrets: $(cat big) was not read: ") + project + QStringLiteral("/big is larger than 1 MB"),
        QStringLiteral(".kamal/secrets: $(cat .) was not read: ") + project + QStringLiteral("/. is not a regular file")};
    EXPECT_EQ(problems, expected);
    // The reason also goes to the log, so it can be found when a caller passes no list for the
    // problems.
    EXPECT_TRUE(log.contains(expected.first()));

    // The secrets file itself as a FIFO: no secrets, no wait, and the reason in the problems.
    QDir().mkpath(project + QStringLiteral("/.kamal"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(project + QStringLiteral("/.kamal/secrets")).constData(), 0600), 0);
    QStringList own;
    const auto env = kamal::buildCommandEnvironment(QStringLiteral("production"), project, home.paths(), process, &own);
    // An unreadable secrets file costs just its own layer; the rest of the environment is still
    // built.
    EXPECT_EQ(env.value(QStringLiteral("RAILS_ENV")), QStringLiteral("production"));
    ASSERT_EQ(own.size(), 1);
    EXPECT_TRUE(own[0].startsWith(QStringLiteral(".kamal/secrets was not read: "))) << own[0].toStdString();
}
