#include "models/ModelStore.h"
#include "process/ShellManager.h"
#include "models/ModelContext.h"
#include "platform/ChildProcess.h"
#include "platform/ProcessCommandExecutor.h"
#include "platform/SystemLog.h"
#include "process/EnvironmentActivation.h"
#include "process/ProcessLaunch.h"
#include "support/QtPrinters.h"
#include "support/LogCapture.h"
#include "support/TempHome.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace velmora;

namespace {

void writeExecutable(const QString& path, const QByteArray& text) {
    test::writeFile(path, text);
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

class ShellManagerTest : public ::testing::Test {
protected:
    test::TempHome home;
    HomePaths paths{home.path()};
    ProcessCommandExecutor executor;
    ShellManager shell{paths, executor, QStringLiteral("/bin/bash"), shell::Platform::Linux};
    LogCapture log;

    // Runs a command line under bash with the temporary home: its standard output and error,
    // then its exit status in brackets.
    QString run(const QString& commandLine) {
        ExecutionConfig config;
        config.logOutput = false;
        config.environment = QMap<QString, QString>{{QStringLiteral("HOME"), home.path()}};
        const auto outcome = executor.execute({QStringLiteral("bash"), QStringLiteral("-c"),
                                               commandLine + QStringLiteral(" 2>&1; printf '[%s]' $?")},
                                              config);
        return outcome.ok() ? outcome.value().standardOutput : outcome.error().message();
    }

    // A Node.js 20.1.0 environment with yarn at this place under its node_modules folder.
    RuntimeSnapshot nodeWithYarn(const QString& yarnUnderModules) {
        RuntimeSnapshot node;
        node.name = QStringLiteral("Node 20");
        node.version = QStringLiteral("20.1.0");
        node.runtimeType = RuntimeType::NodeJs;
        node.nodeBinPath = home.file(QStringLiteral(".velmora/versions/node/20.1.0/bin"));
        node.nodeModulesPath = home.file(QStringLiteral(".velmora/versions/node/20.1.0/lib/node_modules"));
        node.packageManager = PackageManager::Yarn;
        node.packageManagerPath = *node.nodeModulesPath + yarnUnderModules;
        return node;
    }

    // A Ruby version tree whose ruby answers `-e 'puts 1'` and whose gems hold one more program.
    RuntimeSnapshot fakeRuby() {
        RuntimeSnapshot r;
        r.name = QStringLiteral("Ruby 3.3.0");
        r.version = QStringLiteral("3.3.0");
        r.binPath = home.file(QStringLiteral(".velmora/versions/ruby/3.3.0/bin"));
        r.gemHome = home.file(QStringLiteral(".velmora/versions/ruby/3.3.0/gems/default"));
        writeExecutable(*r.binPath + QStringLiteral("/ruby"),
                        "#!/bin/bash\nif [ \"$1\" = -e ] && [ \"$2\" = 'puts 1' ]; then echo 1; fi\n"
                        "echo \"gems=$GEM_HOME\" >&2\n");
        writeExecutable(*r.gemHome + QStringLiteral("/bin/rails"), "#!/bin/bash\necho \"rails $*\"\n");
        test::writeFile(*r.gemHome + QStringLiteral("/bin/README"), "not a program\n");
        return r;
    }
};

TEST_F(ShellManagerTest, AnActivatedRubyIsReachableThroughItsShims) {
    const RuntimeSnapshot ruby = fakeRuby();
    ASSERT_TRUE(shell.activateRubyRuntime(ruby).ok());

    EXPECT_EQ(run(QStringLiteral("~/.velmora/shims/ruby -e 'puts 1'")),
              QStringLiteral("1\ngems=") + *ruby.gemHome + QStringLiteral("\n[0]"));
    EXPECT_EQ(run(QStringLiteral("~/.velmora/shims/rails new x")), QStringLiteral("rails new x\n[0]"));
    const QDir shims(paths.shimsDir());
    EXPECT_EQ(shims.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name),
              (QStringList{QStringLiteral("gem"), QStringLiteral("irb"), QStringLiteral("rails"),
                           QStringLiteral("ruby")}));
    EXPECT_EQ(QFileInfo(paths.shimsDir() + QStringLiteral("/ruby")).symLinkTarget(),
              paths.binDir() + QStringLiteral("/velmora-exec"));
    EXPECT_EQ(QFileInfo(paths.binDir() + QStringLiteral("/velmora-exec")).permissions() & 0x7777,
              QFileDevice::Permissions(0x7755));

    // The start-up file of bash on Linux gets one block, however often a runtime is activated.
    ASSERT_TRUE(shell.activateRubyRuntime(ruby).ok());
    const QString rc = QString::fromUtf8(test::readFile(home.file(QStringLiteral(".bashrc"))));
    EXPECT_EQ(rc.count(QStringLiteral("# Velmora.app Configuration - DO NOT EDIT")), 1);
    EXPECT_TRUE(
        rc.contains(QStringLiteral("export PATH=\"") + paths.shimsDir() + QStringLiteral(":$PATH\"")));
    EXPECT_EQ(run(QStringLiteral("source ~/.bashrc; command -v ruby")),
              paths.shimsDir() + QStringLiteral("/ruby\n[0]"));
    EXPECT_TRUE(log.contains(QStringLiteral("Activated Ruby environment: Ruby 3.3.0")));
    EXPECT_TRUE(log.contains(QStringLiteral("Successfully rehashed Ruby shims")));
}

TEST_F(ShellManagerTest, ACommandFoundNowhereEndsWith127) {
    ASSERT_TRUE(shell.installShimScripts().ok());
    QFile::link(paths.binDir() + QStringLiteral("/velmora-exec"),
                paths.shimsDir() + QStringLiteral("/velmora-nothing"));
    EXPECT_EQ(
        run(QStringLiteral("~/.velmora/shims/velmora-nothing")),
        QStringLiteral("Velmora.app: velmora-nothing not found in active environment or system PATH\n[127]"));
}

TEST_F(ShellManagerTest, AScriptEditedByHandIsKept) {
    writeExecutable(paths.binDir() + QStringLiteral("/velmora-rehash"), "#!/bin/bash\nexit 3\n");
    ASSERT_TRUE(shell.installShimScripts().ok());
    EXPECT_EQ(test::readFile(paths.binDir() + QStringLiteral("/velmora-rehash")), "#!/bin/bash\nexit 3\n");
    EXPECT_EQ(test::readFile(paths.binDir() + QStringLiteral("/velmora-exec")), shell::rubyExecScript());
    ASSERT_TRUE(shell.rehashRubyShims().ok());
    EXPECT_TRUE(log.contains(QStringLiteral("Warning: Rehash completed with status 3")));

    // An earlier release's own script (basename through the PATH) is replaced by today's.
    writeExecutable(paths.binDir() + QStringLiteral("/velmora-exec"), shell::earlierScriptText(shell::rubyExecScript()));
    ASSERT_NE(shell::earlierScriptText(shell::rubyExecScript()), shell::rubyExecScript());
    ASSERT_TRUE(shell.installShimScripts().ok());
    EXPECT_EQ(test::readFile(paths.binDir() + QStringLiteral("/velmora-exec")), shell::rubyExecScript());
    shell.rehashNodeShims();
    EXPECT_TRUE(log.contains(QStringLiteral("Node.js shim setup delegated to RuntimeEnvironmentManager")));
}

TEST_F(ShellManagerTest, AnActivatedNodeGetsItsPackageManagerShim) {
    RuntimeSnapshot node = nodeWithYarn(QStringLiteral("/.bin/yarn"));
    writeExecutable(*node.nodeBinPath + QStringLiteral("/node"),
                    "#!/bin/bash\necho \"node $* $PACKAGE_MANAGER\"\n");
    writeExecutable(*node.packageManagerPath, "#!/bin/bash\necho yarn\n");
    EXPECT_EQ(shell.activateRubyRuntime(node).error().message, QStringLiteral("Invalid Ruby environment"));
    ASSERT_TRUE(shell.activateNodeRuntime(node).ok());
    EXPECT_EQ(run(QStringLiteral("~/.velmora/node/shims/node -v")), QStringLiteral("node -v yarn\n[0]"));
    EXPECT_EQ(run(QStringLiteral("~/.velmora/node/shims/yarn")), QStringLiteral("yarn\n[0]"));
    EXPECT_EQ(shell.activateNodeRuntime(fakeRuby()).error().message,
              QStringLiteral("Not a Node.js environment"));
}

// A global package that brings its own `basename` or `ln` gets a shim too, and the shims come
// first on the PATH: no shim or rehash may then call a program through the PATH, or each shim
// would start another without end.
TEST_F(ShellManagerTest, NoShimCallsAShimWhenAGlobalPackageShadowsASystemTool) {
    RuntimeSnapshot node = nodeWithYarn(QStringLiteral("/bin/yarn"));
    writeExecutable(*node.nodeBinPath + QStringLiteral("/node"), "#!/bin/bash\necho \"node $*\"\n");
    writeExecutable(*node.packageManagerPath, "#!/bin/bash\necho yarn\n");
    for (const char* tool : {"basename", "dirname", "ln", "rm"})
        writeExecutable(*node.nodeModulesPath + QStringLiteral("/bin/") + QLatin1String(tool),
                        "#!/bin/bash\necho \"the package's own $0\"\n");
    ASSERT_TRUE(shell.activateNodeRuntime(node).ok());
    const QString shims = paths.nodeRoot() + QStringLiteral("/shims");
    ASSERT_TRUE(QFileInfo(shims + QStringLiteral("/basename")).isSymLink());

    ExecutionConfig config;
    config.logOutput = false;
    config.timeout = 60; // the loop this guards against never ends by itself
    config.environment = QMap<QString, QString>{
        {QStringLiteral("HOME"), home.path()},
        {QStringLiteral("PATH"), shims + QLatin1Char(':') + paths.shimsDir() + QStringLiteral(":/usr/bin:/bin")}};
    const auto outcome = executor.execute(
        {QStringLiteral("bash"), QStringLiteral("-c"), QStringLiteral("node -v && yarn && basename && ") +
                                                           paths.nodeRoot() + QStringLiteral("/bin/quenlow-rehash && ls ") + shims},
        config);
    ASSERT_TRUE(outcome.ok()) << outcome.error().message().toStdString();
    EXPECT_EQ(outcome.value().standardOutput,
              QStringLiteral("node -v\nyarn\nthe package's own ") + *node.nodeModulesPath +
                  QStringLiteral("/bin/basename\nbasename\ndirname\nln\nnode\nnpm\nnpx\nrm\nyarn\n"));
}

TEST_F(ShellManagerTest, ActivationInTheStoreKeepsOneActivePerRuntimeType) {
    auto store = ModelStore::open(home.file(QStringLiteral("store.sqlite")), home.secureStore(), home.ports());
    ASSERT_TRUE(store.ok());
    ModelContext& context = store.value()->mainContext();
    fakeRuby();
    auto* a = new RuntimeEnvironment(QStringLiteral("A"), RuntimeType::Ruby, QStringLiteral("3.3.0"));
    auto* b = new RuntimeEnvironment(QStringLiteral("B"), RuntimeType::Ruby, QStringLiteral("3.3.0"));
    auto* n = new RuntimeEnvironment(QStringLiteral("N"), RuntimeType::NodeJs, QStringLiteral("20.1.0"));
    a->setIsActive(true);
    n->setIsActive(true);
    for (auto* e : {a, b, n})
        context.insert(e);
    ASSERT_TRUE(context.save().ok());

    EnvironmentActivation activation(shell, [this] { return home.file(QStringLiteral(".velmora")); });
    QObject receiver;
    std::optional<Result<void, QString>> outcome;
    activation.activateEnvironment(context, *b, &receiver,
                                   [&](const Result<void, QString>& r) { outcome = r; });
    EXPECT_FALSE(a->isActive());
    EXPECT_TRUE(b->isActive());
    EXPECT_TRUE(n->isActive());
    EXPECT_FALSE(context.hasChanges());
    ASSERT_TRUE(test::waitUntil([&] { return outcome.has_value(); }, std::chrono::seconds(30)));
    ASSERT_TRUE(outcome->ok()) << outcome->error().toStdString();
    EXPECT_TRUE(test::readFile(paths.configDir() + QStringLiteral("/active-environment"))
                    .startsWith("RUBY_APP_ENVIRONMENT=\"B\"\n"));
}

// Activations publish one at a time in the order they were asked for, so the last choice is the one
// the shells keep; each outcome, a failure too, reaches its caller on the main thread.
TEST_F(ShellManagerTest, ActivationsPublishInOrderAndAFailureReachesTheCaller) {
    auto store = ModelStore::open(home.file(QStringLiteral("store.sqlite")), home.secureStore(), home.ports());
    ASSERT_TRUE(store.ok());
    ModelContext& context = store.value()->mainContext();
    fakeRuby();
    auto* a = new RuntimeEnvironment(QStringLiteral("A"), RuntimeType::Ruby, QStringLiteral("3.3.0"));
    auto* broken = new RuntimeEnvironment(QStringLiteral("Broken"), RuntimeType::NodeJs, QStringLiteral("20.1.0"));
    auto* c = new RuntimeEnvironment(QStringLiteral("C"), RuntimeType::Ruby, QStringLiteral("3.3.0"));
    for (auto* e : {a, broken, c})
        context.insert(e);
    ASSERT_TRUE(context.save().ok());
    test::writeFile(paths.nodeRoot() + QStringLiteral("/config"), "a file where the Node.js settings folder goes\n");

    EnvironmentActivation activation(shell, [this] { return home.file(QStringLiteral(".velmora")); });
    QObject receiver;
    QStringList outcomes;
    for (RuntimeEnvironment* e : {a, broken, c})
        activation.activateEnvironment(context, *e, &receiver, [&outcomes, name = e->name()](const auto& r) {
            outcomes.append(name + QStringLiteral(": ") + (r.ok() ? QStringLiteral("ok") : r.error()));
        });
    ASSERT_TRUE(test::waitUntil([&] { return outcomes.size() == 3; }, std::chrono::seconds(30)));
    ASSERT_EQ(outcomes.size(), 3);
    EXPECT_EQ(outcomes[0], QStringLiteral("A: ok"));
    EXPECT_TRUE(outcomes[1].startsWith(QStringLiteral("Broken: ")) && outcomes[1] != QStringLiteral("Broken: ok"))
        << outcomes[1].toStdString();
    EXPECT_EQ(outcomes[2], QStringLiteral("C: ok"));
    EXPECT_TRUE(test::readFile(paths.configDir() + QStringLiteral("/active-environment"))
                    .startsWith("RUBY_APP_ENVIRONMENT=\"C\"\n"));
}

// Destroying the activation while its shell step runs waits for that step and drops the ones not
// started; what finished still reaches a caller that is there.
TEST_F(ShellManagerTest, DestroyingTheActivationWhileItsShellStepRunsIsSafe) {
    auto store = ModelStore::open(home.file(QStringLiteral("store.sqlite")), home.secureStore(), home.ports());
    ASSERT_TRUE(store.ok());
    ModelContext& context = store.value()->mainContext();
    fakeRuby();
    auto* a = new RuntimeEnvironment(QStringLiteral("A"), RuntimeType::Ruby, QStringLiteral("3.3.0"));
    auto* b = new RuntimeEnvironment(QStringLiteral("B"), RuntimeType::Ruby, QStringLiteral("3.3.0"));
    context.insert(a);
    context.insert(b);
    ASSERT_TRUE(context.save().ok());
    auto activation =
        std::make_unique<EnvironmentActivation>(shell, [this] { return home.file(QStringLiteral(".velmora")); });
    auto receiver = std::make_unique<QObject>();
    int delivered = 0;
    for (RuntimeEnvironment* e : {a, b})
        activation->activateEnvironment(context, *e, receiver.get(), [&delivered](const auto&) { ++delivered; });
    activation.reset();
    QCoreApplication::processEvents();
    EXPECT_LE(delivered, 2);
    receiver.reset(); // a result still on its way finds nobody
    QCoreApplication::processEvents();
}

} // namespace


namespace {

// A home folder whose path holds what the shells read specially.
QString oddHome(const QString& parent, const QString& marker) {
    const QString path = parent + QStringLiteral("/it's \"$(touch %1)\" `touch %1` !! !x\nline2 $HOME \\ {a,b} ~ %2")
                                      .arg(marker, QStringLiteral("end"));
    EXPECT_TRUE(QDir().mkpath(path));
    return path;
}

struct ShellRun {
    const char* name;
    QStringList arguments; // the shell reads its start-up file, then prints PATH
};

} // namespace

// tcsh reads ~/.tcshrc when it exists and ~/.cshrc otherwise: the block goes into the file it reads,
// and a user's ~/.cshrc is never cut off by a new ~/.tcshrc.
TEST(ShellStartupBlockTest, TcshGetsTheBlockInTheFileItReads) {
    test::TempHome temp;
    ProcessCommandExecutor executor;
    const HomePaths paths(temp.path());
    const QString cshrc = temp.file(QStringLiteral(".cshrc")), tcshrc = temp.file(QStringLiteral(".tcshrc"));
    test::writeFile(cshrc, "setenv VELMORA_MARK from-cshrc\n");
    ShellManager manager(paths, executor, QStringLiteral("/usr/bin/tcsh"), shell::Platform::Linux);
    EXPECT_EQ(manager.configFilePath(), cshrc);
    ASSERT_TRUE(manager.addShimsToShellConfig().ok());
    EXPECT_FALSE(QFileInfo::exists(tcshrc));
    ExecutionConfig config;
    config.logOutput = false;
    config.timeout = 60;
    config.environment = QMap<QString, QString>{{QStringLiteral("HOME"), temp.path()},
                                                {QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin")}};
    const auto outcome =
        executor.execute({QStringLiteral("tcsh"), QStringLiteral("-c"), QStringLiteral("echo $VELMORA_MARK $PATH")}, config);
    ASSERT_TRUE(outcome.ok()) << outcome.error().message().toStdString();
    EXPECT_EQ(outcome.value().standardOutput, QStringLiteral("from-cshrc ") + paths.shimsDir() + QStringLiteral(":/usr/bin:/bin\n"));

    // A user who has a ~/.tcshrc gets the block there.
    test::writeFile(tcshrc, "setenv VELMORA_MARK from-tcshrc\n");
    EXPECT_EQ(manager.configFilePath(), tcshrc);
    ASSERT_TRUE(manager.addNodeShimsToShellConfig().ok());
    EXPECT_TRUE(test::readFile(tcshrc).contains("Velmora.app Node.js Configuration"));
}

// Each shell itself reads its start-up file with the two blocks, in a home whose path holds quotes,
// "!", a line break, "$", backquotes, a backslash and blanks: PATH starts with both shim folders
// exactly, and nothing in the path runs.
TEST(ShellStartupBlockTest, EveryShellReadsTheBlocksOfAnOddHome) {
    test::TempHome temp;
    ProcessCommandExecutor executor;
    const QString marker = temp.file(QStringLiteral("pwned"));
    const QString basePath = QStringLiteral("/usr/local/bin:/usr/bin:/bin");
    const ShellRun runs[] = {
        {"bash", {QStringLiteral("-i"), QStringLiteral("-c"), QStringLiteral("printenv PATH")}},
        {"zsh", {QStringLiteral("-d"), QStringLiteral("-i"), QStringLiteral("-c"), QStringLiteral("printenv PATH")}},
        {"tcsh", {QStringLiteral("-c"), QStringLiteral("printenv PATH")}},
        {"fish", {QStringLiteral("-c"), QStringLiteral("printenv PATH")}},
    };
    for (const ShellRun& run : runs) {
        const QString shellName = QString::fromLatin1(run.name);
        SCOPED_TRACE(run.name);
        if (findProgram(shellName, {{QStringLiteral("PATH"), basePath}}).isEmpty()) {
            ADD_FAILURE() << run.name << " is not installed (scripts/install-deps.sh installs it)";
            continue;
        }
        const QString home = oddHome(temp.file(shellName), marker);
        const HomePaths paths(home);
        ShellManager manager(paths, executor, QStringLiteral("/bin/") + shellName, shell::Platform::Linux);
        ASSERT_TRUE(manager.addShimsToShellConfig().ok());
        ASSERT_TRUE(manager.addNodeShimsToShellConfig().ok());

        ExecutionConfig config;
        config.logOutput = false;
        config.timeout = 60;
        config.environment = QMap<QString, QString>{{QStringLiteral("HOME"), home},
                                                    {QStringLiteral("PATH"), basePath},
                                                    {QStringLiteral("SHELL"), QStringLiteral("/bin/") + shellName},
                                                    {QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config")},
                                                    {QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share")}};
        const auto outcome = executor.execute(QStringList{shellName} + run.arguments, config);
        ASSERT_TRUE(outcome.ok()) << outcome.error().message().toStdString();
        const QString expected = paths.nodeRoot() + QStringLiteral("/shims:") + paths.shimsDir() +
                                 QLatin1Char(':') + basePath + QLatin1Char('\n');
        EXPECT_EQ(outcome.value().standardOutput, expected);
    }
    EXPECT_FALSE(QFile::exists(marker));
}
