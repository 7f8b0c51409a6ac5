#include "platform/PrivilegedRunner.h"
#include "platform/ProcessCommandExecutor.h"
#include "support/QtPrinters.h"
#include "support/TempHome.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QCoreApplication>
#include <QProcess>

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <thread>

using namespace velmora;

namespace {

void writeScript(const QString& path, const QByteArray& body) {
    test::writeFile(path, "#!/bin/sh\n" + body);
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// A runner whose system paths and programs all live in a temporary folder.
struct Sandbox {
    test::TempHome home;
    ProcessCommandExecutor executor;
    QTemporaryDir root;
    PrivilegedRunner::Options options =
        PrivilegedRunner::Options::forPaths(SystemPaths::inFolder(root.path()));

    Sandbox() {
        options.elevate = false;
        const QString recorder = root.filePath(QStringLiteral("bin/record-args"));
        writeScript(recorder, "printf '%s\\n' \"$@\" > \"$(dirname \"$0\")/args\"\necho recorded\n");
        const QString failing = root.filePath(QStringLiteral("bin/fail"));
        writeScript(failing, "echo 'no such certificate' >&2\nexit 3\n");
        options.allowedPrograms = {{QStringLiteral("record-args"), recorder},
                                   {QStringLiteral("fail"), failing}};
    }
    QString recordedArgs() const {
        return QString::fromUtf8(test::readFile(root.filePath(QStringLiteral("bin/args"))));
    }
};

// What the script accepts for each kind of target: hosts lines, the resolver drop-in, one PEM.
const QByteArray kPem = "-----BEGIN CERTIFICATE-----\nMIIBszCCAVmgAwIBAgIU\n-----END CERTIFICATE-----\n";
const QByteArray kResolver = "[Resolve]\nDNS=127.0.0.1:15353\nDomains=~test\n";

QByteArray contentsFor(const SystemPaths& paths, const QString& target) {
    if (target == paths.resolverFile)
        return kResolver;
    if (target.startsWith(paths.caCertificatesDir))
        return kPem;
    return "127.0.0.1 localhost\n";
}

// Why a user and mount namespace cannot be made here (a chroot, or a container that forbids
// them), or nothing when it can: the bind-mount tests need one.
QString namespacesUnavailable() {
    QTemporaryDir folder;
    QProcess probe;
    probe.setProcessChannelMode(QProcess::MergedChannels);
    probe.start(QStringLiteral("unshare"),
                {QStringLiteral("--map-root-user"), QStringLiteral("--mount"), QStringLiteral("sh"), QStringLiteral("-c"),
                 QStringLiteral("mount --bind \"$1\" \"$1\""), QStringLiteral("sh"), folder.path()});
    if (!probe.waitForFinished(30000))
        return QStringLiteral("unshare did not finish");
    if (probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0)
        return {};
    const QString said = QString::fromUtf8(probe.readAll()).trimmed();
    return said.isEmpty() ? QStringLiteral("unshare exited with code %1").arg(probe.exitCode()) : said;
}

#define SKIP_WITHOUT_NAMESPACES()                                                                          \
    if (const QString why = namespacesUnavailable(); !why.isEmpty())                                       \
    GTEST_SKIP() << "user and mount namespaces cannot be made here: " << why.toStdString()

} // namespace

TEST(PrivilegedRunner, OnlyAllowedTargetsAreWritten) {
    Sandbox box;
    PrivilegedRunner runner(box.options, box.executor);
    const SystemPaths& paths = runner.paths();
    struct Case {
        QString target;
        bool allowed;
    };
    const Case cases[] = {
        {paths.hostsFile, true},
        {paths.resolverFile, true},
        {paths.caCertificatesDir + QStringLiteral("/velmora-root.crt"), true},
        {paths.caCertificatesDir + QStringLiteral("/.hidden.crt"), false},
        {paths.caCertificatesDir + QStringLiteral("/other.crt"), false},
        {paths.caCertificatesDir + QStringLiteral("/velmora-x.crt\n"), false},
        {paths.hostsFile + QStringLiteral("\n"), false},
        {paths.hostsFile + QChar(u'\0') + QStringLiteral("x"), false},
        {paths.caCertificatesDir + QStringLiteral("/sub/ca.crt"), false},
        {paths.caCertificatesDir + QStringLiteral("/../hosts"), false},
        {paths.hostsFile + QStringLiteral(".bak"), false},
        {box.root.filePath(QStringLiteral("etc/passwd")), false},
        {QStringLiteral("etc/hosts"), false},
        {QString(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target.toStdString());
        const QByteArray contents = contentsFor(paths, c.target);
        auto written = runner.installFile(c.target, contents);
        EXPECT_EQ(written.ok(), c.allowed) << (written ? std::string() : written.error().message.toStdString());
        if (c.allowed) {
            EXPECT_EQ(test::readFile(c.target), contents);
        } else {
            EXPECT_EQ(written.error().code, PrivilegedError::Code::NotAllowed);
            EXPECT_TRUE(written.error().message.contains(QStringLiteral("Not an allowed system file")));
            if (!c.target.isEmpty() && QDir::isAbsolutePath(c.target)) {
                EXPECT_FALSE(QFileInfo::exists(c.target));
            }
            EXPECT_EQ(runner.removeFile(c.target).error().code, PrivilegedError::Code::NotAllowed);
        }
    }
}

// The direct way (already root) and the elevated way (through an elevator that simply runs its
// arguments, as pkexec does once authorised) must leave the same files behind.
TEST(PrivilegedRunner, InstallsReplacesAndRemovesFilesDirectlyAndElevated) {
    for (const bool elevated : {false, true}) {
        SCOPED_TRACE(elevated ? "elevated" : "direct");
        Sandbox box;
        if (elevated) {
            const QString elevator = box.root.filePath(QStringLiteral("bin/elevate"));
            writeScript(elevator, "echo \"$1\" >> \"$(dirname \"$0\")/elevated\"\nexec \"$@\"\n");
            box.options.elevator = elevator;
            box.options.elevate = true;
        }
        PrivilegedRunner runner(box.options, box.executor);
        const QString hosts = runner.paths().hostsFile;

        ASSERT_TRUE(runner.installFile(hosts, "127.0.0.1 localhost\n"));
        const QByteArray block = "127.0.0.1 localhost\n# velmora\n127.0.0.1 shop.test\n";
        auto replaced = runner.installFile(hosts, block);
        ASSERT_TRUE(replaced) << replaced.error().message.toStdString();
        EXPECT_EQ(test::readFile(hosts), block);
        // Owner, group and other bits; the "user" bits describe whoever runs the test.
        EXPECT_EQ(QFileInfo(hosts).permissions().toInt() & 0x7077,
                  PrivilegedRunner::defaultPermissions().toInt() & 0x7077);
        // Nothing of the temporary file is left beside the target.
        EXPECT_EQ(QDir(QFileInfo(hosts).path()).entryList(QDir::Files | QDir::Hidden),
                  QStringList{QStringLiteral("hosts")});

        const QString resolver = runner.paths().resolverFile;
        ASSERT_TRUE(runner.installFile(resolver, kResolver));
        EXPECT_TRUE(runner.removeFile(resolver));
        EXPECT_FALSE(QFileInfo::exists(resolver));
        EXPECT_TRUE(runner.removeFile(resolver)); // already gone

        if (elevated) {
            EXPECT_EQ(test::readFile(box.root.filePath(QStringLiteral("bin/elevated"))),
                      "/bin/sh\n/bin/sh\n/bin/sh\n/bin/sh\n/bin/sh\n");
        }
    }
}

TEST(PrivilegedRunner, RunsOnlyAllowedProgramsWithArgumentsAsGiven) {
    Sandbox box;
    PrivilegedRunner runner(box.options, box.executor);
    const QString marker = box.root.filePath(QStringLiteral("injected"));
    const QStringList arguments{QStringLiteral("--fresh"), QStringLiteral("two words"),
                                QStringLiteral("$(touch ") + marker + QStringLiteral(")"),
                                QStringLiteral("; rm -rf /")};

    auto ran = runner.runProgram(QStringLiteral("record-args"), arguments);
    ASSERT_TRUE(ran) << ran.error().message.toStdString();
    EXPECT_EQ(ran.value().exitCode, 0);
    EXPECT_EQ(ran.value().output, QByteArray("recorded\n"));
    EXPECT_EQ(box.recordedArgs(), arguments.join(QLatin1Char('\n')) + QLatin1Char('\n'));
    EXPECT_FALSE(QFileInfo::exists(marker));

    auto refused = runner.runProgram(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("id")});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, PrivilegedError::Code::NotAllowed);
    EXPECT_EQ(refused.error().message, QStringLiteral("Not an allowed program: sh"));

    auto failed = runner.runProgram(QStringLiteral("fail"), {});
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().code, PrivilegedError::Code::Failed);
    EXPECT_TRUE(failed.error().message.endsWith(QStringLiteral("failed with status 3: no such certificate")))
        << failed.error().message.toStdString();
}

TEST(PrivilegedRunner, ARefusedPasswordPromptIsACancellationAndChangesNothing) {
    Sandbox box;
    const QString elevator = box.root.filePath(QStringLiteral("bin/refuse"));
    writeScript(elevator,
                "echo 'Error executing command as another user: Request dismissed' >&2\nexit 126\n");
    box.options.elevator = elevator;
    box.options.elevate = true;
    PrivilegedRunner runner(box.options, box.executor);
    test::writeFile(runner.paths().hostsFile, "127.0.0.1 localhost\n");

    auto written = runner.installFile(runner.paths().hostsFile, "changed\n");

    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().code, PrivilegedError::Code::Cancelled);
    EXPECT_TRUE(written.error().message.contains(QStringLiteral("Request dismissed")));
    EXPECT_EQ(test::readFile(runner.paths().hostsFile), QByteArray("127.0.0.1 localhost\n"));
}

TEST(PrivilegedRunner, TheRunnerOfATestHomeWritesOnlyInsideIt) {
    test::TempHome home;
    PrivilegedRunner& runner = home.privilegedRunner();
    EXPECT_EQ(runner.paths().hostsFile, home.systemRoot() + QStringLiteral("/etc/hosts"));
    ASSERT_TRUE(runner.installFile(runner.paths().hostsFile, "127.0.0.1 localhost\n"));
    EXPECT_FALSE(runner.installFile(QStringLiteral("/etc/hosts"), "127.0.0.1 localhost\n"));
}

// A run that outlasts its time-out is asked to end, and killed when it ignores that, so a caller
// never waits without bound; the elevated install is stopped the same way.
TEST(PrivilegedRunner, ARunPastItsTimeOutIsTerminatedThenKilled) {
    Sandbox box;
    const QString stubborn = box.root.filePath(QStringLiteral("bin/stubborn"));
    writeScript(stubborn, "trap '' TERM\nwhile :; do sleep 0.1; done\n");
    const QString polite = box.root.filePath(QStringLiteral("bin/polite"));
    writeScript(polite, "exec sleep 30\n");
    box.options.allowedPrograms.insert(QStringLiteral("stubborn"), stubborn);
    box.options.allowedPrograms.insert(QStringLiteral("polite"), polite);
    box.options.timeout = std::chrono::milliseconds(200);
    PrivilegedRunner runner(box.options, box.executor);
    for (const char* name : {"polite", "stubborn"}) {
        QElapsedTimer timer;
        timer.start();
        auto ran = runner.runProgram(QString::fromUtf8(name), {});
        ASSERT_FALSE(ran) << name;
        EXPECT_EQ(ran.error().code, PrivilegedError::Code::Failed) << name;
        EXPECT_TRUE(ran.error().message.contains(QStringLiteral("did not finish within 0.2 s")))
            << ran.error().message.toStdString();
        EXPECT_LT(timer.elapsed(), 5000) << name;
    }
}

// Several steps, one authorisation: the elevator runs once, every step is done in order, and a
// step that is not allowed stops the whole batch before anything runs.
TEST(PrivilegedRunner, StepsRunWithOneElevation) {
    for (const bool elevated : {false, true}) {
        SCOPED_TRACE(elevated ? "elevated" : "direct");
        Sandbox box;
        const QString elevator = box.root.filePath(QStringLiteral("bin/elevate"));
        writeScript(elevator, "echo \"$1\" >> \"$(dirname \"$0\")/elevated\"\nexec \"$@\"\n");
        box.options.elevator = elevator;
        box.options.elevate = elevated;
        PrivilegedRunner runner(box.options, box.executor);
        const QString hosts = runner.paths().hostsFile;
        const QString resolver = runner.paths().resolverFile;
        test::writeFile(resolver, "old");
        const QByteArray block = "127.0.0.1 localhost\n# Velmora.app START\n127.0.0.1\tshop.test\n# Velmora.app END\n";

        auto refused = runner.runSteps({PrivilegedStep::install(hosts, "x\n# Velmora.app START\n1.2.3.4 evil.com\n"),
                                        PrivilegedStep::remove(resolver)});
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().code, PrivilegedError::Code::NotAllowed);
        EXPECT_TRUE(QFileInfo::exists(resolver));

        auto done = runner.runSteps(
            {PrivilegedStep::install(hosts, block), PrivilegedStep::remove(resolver),
             PrivilegedStep::install(runner.paths().caCertificatesDir + QStringLiteral("/velmora-a.test.crt"), kPem),
             PrivilegedStep::program(QStringLiteral("record-args"),
                                     {QStringLiteral("two words"), QStringLiteral("$(id)"), QStringLiteral("")})});
        ASSERT_TRUE(done) << done.error().message.toStdString();
        EXPECT_EQ(test::readFile(hosts), block);
        EXPECT_FALSE(QFileInfo::exists(resolver));
        EXPECT_EQ(test::readFile(runner.paths().caCertificatesDir + QStringLiteral("/velmora-a.test.crt")), kPem);
        EXPECT_EQ(box.recordedArgs(), QStringLiteral("two words\n$(id)\n\n"));
        EXPECT_EQ(test::readFile(box.root.filePath(QStringLiteral("bin/elevated"))),
                  elevated ? QByteArray("/bin/sh\n") : QByteArray());
    }
}

// A sandbox whose elevator makes its hosts file a bind mount of another file, in a mount
// namespace of its own (unshare), as containers do, before it runs the script.
struct BindMountedHosts : Sandbox {
    QString hosts = PrivilegedRunner(options, executor).paths().hostsFile;
    QString mounted = root.filePath(QStringLiteral("mounted-hosts"));

    explicit BindMountedHosts(const QByteArray& mountedText) {
        test::writeFile(hosts, "127.0.0.1 underneath\n");
        test::writeFile(mounted, mountedText);
        const QString elevator = root.filePath(QStringLiteral("bin/elevate-in-namespace"));
        writeScript(elevator, "exec unshare --map-root-user --mount sh -c 'mount --bind \"$1\" \"$2\" && shift 2 && "
                              "exec \"$@\"' elevate \"$VELMORA_MOUNTED\" \"$VELMORA_TARGET\" \"$@\"\n");
        qputenv("VELMORA_MOUNTED", QFile::encodeName(mounted));
        qputenv("VELMORA_TARGET", QFile::encodeName(hosts));
        options.elevator = elevator;
        options.elevate = true;
    }
    ~BindMountedHosts() {
        qunsetenv("VELMORA_MOUNTED");
        qunsetenv("VELMORA_TARGET");
    }
};

// A hosts file that is a bind mount cannot be replaced by a rename (EBUSY): it is written in place,
// a copy kept until the new text has been read back, through the same elevated script a person's
// password prompt runs. Nothing is left in the folder afterwards.
TEST(PrivilegedRunner, ABindMountedHostsFileIsWrittenInPlaceWithABackup) {
    SKIP_WITHOUT_NAMESPACES();
    BindMountedHosts box("127.0.0.1 localhost\n");
    const QString& hosts = box.hosts;
    const QString& mounted = box.mounted;
    PrivilegedRunner runner(box.options, box.executor);

    const QByteArray block = "127.0.0.1 localhost\n# Velmora.app START\n127.0.0.1\tshop.test\n# Velmora.app END\n";
    auto written = runner.writeHostsFile(block);
    ASSERT_TRUE(written) << written.error().message.toStdString();
    EXPECT_EQ(test::readFile(mounted), block);
    EXPECT_EQ(test::readFile(hosts), "127.0.0.1 underneath\n");
    // Neither the temporary file nor the backup is left beside the target.
    EXPECT_EQ(QDir(QFileInfo(hosts).path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("hosts")});
}

// A resolver reads the hosts file whenever it changes: while it is written in place, a reader must
// still find the lines that stay. Written by truncating first, the file is empty until the new
// text lands, and a lookup of localhost in that moment goes out to the network. A reader reads the
// file over and over while the text grows and shrinks again.
TEST(PrivilegedRunner, ABindMountedHostsFileNeverReadsWithoutItsKeptLines) {
    SKIP_WITHOUT_NAMESPACES();
    const QByteArray kept = "127.0.0.1 localhost\n::1 localhost\n";
    BindMountedHosts box(kept);
    const QString& mounted = box.mounted;
    PrivilegedRunner runner(box.options, box.executor);

    std::atomic<bool> writing{true};
    std::atomic<int> reads{0};
    std::atomic<int> withoutKept{0};
    std::thread reader([&] {
        while (writing) {
            QFile file(mounted);
            if (file.open(QIODevice::ReadOnly) && !file.readAll().startsWith(kept))
                ++withoutKept;
            ++reads;
        }
    });
    QByteArray block = kept + "# Velmora.app START\n";
    for (int i = 0; i < 12; ++i)
        block += "127.0.0.1\tsite-" + QByteArray::number(i) + ".test\n";
    const QByteArray longer = block + "# Velmora.app END\n";
    const QByteArray shorter = kept + "# Velmora.app START\n127.0.0.1\tshop.test\n# Velmora.app END\n";
    bool allWritten = true;
    for (int round = 0; round < 6 && allWritten; ++round)
        allWritten = runner.writeHostsFile(round % 2 ? shorter : longer).ok();
    writing = false;
    reader.join();
    ASSERT_TRUE(allWritten);
    EXPECT_GT(reads.load(), 0);
    EXPECT_EQ(withoutKept.load(), 0) << "of " << reads.load() << " reads";
    // Cut to the shorter text's length in the end: nothing of the longer one is left behind it.
    EXPECT_EQ(test::readFile(mounted), shorter);
}

// The direct way (the application already runs as root) in the same situation: this test runs
// itself again inside a mount namespace where the hosts file is a bind mount.
TEST(PrivilegedRunnerInNamespace, WritesTheBindMountedHostsFileInPlace) {
    const QString hosts = qEnvironmentVariable("VELMORA_BIND_MOUNTED_HOSTS");
    if (hosts.isEmpty())
        GTEST_SKIP() << "started by PrivilegedRunner.ABindMountedHostsFileIsWrittenInPlaceDirectly";
    ProcessCommandExecutor executor;
    SystemPaths system;
    system.hostsFile = hosts;
    auto options = PrivilegedRunner::Options::forPaths(system);
    options.elevate = false;
    PrivilegedRunner runner(options, executor);
    auto written =
        runner.writeHostsFile("127.0.0.1 localhost\n# Velmora.app START\n127.0.0.1\tshop.test\n# Velmora.app END\n");
    ASSERT_TRUE(written) << written.error().message.toStdString();
}

TEST(PrivilegedRunner, ABindMountedHostsFileIsWrittenInPlaceDirectly) {
    SKIP_WITHOUT_NAMESPACES();
    QTemporaryDir root;
    const QString hosts = root.filePath(QStringLiteral("etc/hosts"));
    const QString mounted = root.filePath(QStringLiteral("mounted-hosts"));
    test::writeFile(hosts, "127.0.0.1 underneath\n");
    test::writeFile(mounted, "127.0.0.1 localhost\n");
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VELMORA_BIND_MOUNTED_HOSTS"), hosts);
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QStringLiteral("unshare"),
                {QStringLiteral("--map-root-user"), QStringLiteral("--mount"), QStringLiteral("sh"), QStringLiteral("-c"),
                 QStringLiteral("mount --bind \"$1\" \"$2\" && exec \"$3\" "
                                "--gtest_filter=PrivilegedRunnerInNamespace.WritesTheBindMountedHostsFileInPlace"),
                 QStringLiteral("sh"), mounted, hosts, QCoreApplication::applicationFilePath()});
    ASSERT_TRUE(child.waitForFinished(60000));
    const QByteArray said = child.readAll();
    ASSERT_EQ(child.exitCode(), 0) << said.toStdString();
    ASSERT_TRUE(said.contains("[  PASSED  ] 1 test")) << said.toStdString();
    EXPECT_EQ(test::readFile(mounted),
              "127.0.0.1 localhost\n# Velmora.app START\n127.0.0.1\tshop.test\n# Velmora.app END\n");
    EXPECT_FALSE(QFileInfo::exists(hosts + QStringLiteral(".velmora-backup")));
    EXPECT_EQ(test::readFile(hosts), "127.0.0.1 underneath\n");
}

namespace {

// Every file under the folder with its contents (links as their target), to see that nothing changed.
QStringList snapshot(const QString& root) {
    QStringList entries;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        entries << info.filePath() + QStringLiteral(" -> ") +
                       (info.isSymLink() ? info.symLinkTarget()
                                         : QString::fromUtf8(info.isFile() ? test::readFile(info.filePath()) : "dir"));
    }
    entries.sort();
    return entries;
}

struct ScriptRun {
    int exitCode = -1;
    QByteArray error;
};

// The runner's own script with these arguments, as root: directly when the test is root, else in
// a user namespace of its own where this account is root.
ScriptRun runScriptAsRoot(const PrivilegedRunner& runner, const QStringList& steps, const QByteArray& input) {
    QProcess sh;
    const QStringList script{QStringLiteral("/bin/sh"), QStringLiteral("-c"), runner.script(),
                             QStringLiteral("velmora-steps")};
    if (::geteuid() == 0)
        sh.start(script.first(), script.mid(1) + steps);
    else
        sh.start(QStringLiteral("unshare"), QStringList{QStringLiteral("--map-root-user")} + script + steps);
    sh.write(input);
    sh.closeWriteChannel();
    if (!sh.waitForFinished(30000))
        return {};
    return {sh.exitCode(), sh.readAllStandardError()};
}

} // namespace

// The script checks its own inputs as root, so arguments that never passed the runner's checks are
// refused by the script itself, before it writes anything: links, "..", a trailing newline, a
// different file in the CA folder, programs and arguments not allowed, and texts that do not fit
// their file. A good step before a hostile one is not written either.
TEST(PrivilegedScript, RefusesEveryHostileArgumentItselfBeforeWriting) {
    QTemporaryDir root;
    ProcessCommandExecutor executor;
    auto options = PrivilegedRunner::Options::forPaths(SystemPaths::inFolder(root.path()));
    options.elevate = false;
    options.allowedPrograms[QStringLiteral("systemctl")] = QStringLiteral("/bin/true");
    PrivilegedRunner runner(options, executor);
    const SystemPaths& p = runner.paths();
    test::writeFile(p.hostsFile, "127.0.0.1 localhost\n");
    test::writeFile(root.filePath(QStringLiteral("secret")), "root's own\n");
    test::writeFile(root.filePath(QStringLiteral("elsewhere/velmora-a.crt")), "other\n");
    QDir().mkpath(QFileInfo(p.caCertificatesDir).path());
    QDir().mkpath(QFileInfo(p.resolverFile).path());
    ASSERT_TRUE(QFile::link(root.filePath(QStringLiteral("secret")), p.resolverFile));
    ASSERT_TRUE(QFile::link(root.filePath(QStringLiteral("elsewhere")), p.caCertificatesDir));

    // The same setup takes a good step, so the refusals below are the script's judgement.
    const QByteArray good = "127.0.0.1 localhost\n# Velmora.app START\n127.0.0.1\tshop.test\n# Velmora.app END\n";
    const ScriptRun control = runScriptAsRoot(runner, {QStringLiteral("install"), p.hostsFile,
                                                       QString::number(good.size())}, good);
    if (::geteuid() != 0 && control.exitCode != 0)
        GTEST_SKIP() << "a user namespace here shows / as another account's: " << control.error.toStdString();
    ASSERT_EQ(control.exitCode, 0) << control.error.toStdString();
    ASSERT_EQ(test::readFile(p.hostsFile), good);

    const QString etc = QFileInfo(p.hostsFile).path();
    const QByteArray evilBlock = "# Velmora.app START\n1.2.3.4\tbank.example\n# Velmora.app END\n";
    struct Case {
        const char* what;
        QStringList steps;
        QByteArray input;
    };
    const auto install = [](const QString& target, const QByteArray& text) {
        return QStringList{QStringLiteral("install"), target, QString::number(text.size())};
    };
    const Case cases[] = {
        {"trailing newline", install(p.hostsFile + u'\n', good), good},
        {"dot-dot", install(etc + QStringLiteral("/../etc/hosts"), good), good},
        {"link as the target", install(p.resolverFile, kResolver), kResolver},
        {"CA folder is a link", install(p.caCertificatesDir + QStringLiteral("/velmora-a.crt"), kPem), kPem},
        {"another file in the CA folder", install(p.caCertificatesDir + QStringLiteral("/other.crt"), kPem), kPem},
        {"beside the CA folder", install(QFileInfo(p.caCertificatesDir).path() + QStringLiteral("/velmora-a.crt"), kPem),
         kPem},
        {"CA name with newline", install(p.caCertificatesDir + QStringLiteral("/velmora-a.crt\n"), kPem), kPem},
        {"removing another file", {QStringLiteral("remove"), root.filePath(QStringLiteral("secret"))}, {}},
        {"block entry outside .test", install(p.hostsFile, evilBlock), evilBlock},
        {"NUL in the hosts text", install(p.hostsFile, QByteArray("127.0.0.1 a\0b\n", 14)), QByteArray("127.0.0.1 a\0b\n", 14)},
        {"resolver for every domain", install(p.hostsFile, good) + install(p.resolverFile, "[Resolve]\nDNS=1.2.3.4\nDomains=~.\n"),
         good + "[Resolve]\nDNS=1.2.3.4\nDomains=~.\n"},
        {"a program not allowed", {QStringLiteral("run"), QStringLiteral("setcap"), QStringLiteral("2"),
                                   QStringLiteral("cap_net_bind_service=+ep"), QStringLiteral("/bin/sh")}, {}},
        {"arguments not allowed", {QStringLiteral("run"), QStringLiteral("systemctl"), QStringLiteral("2"),
                                   QStringLiteral("stop"), QStringLiteral("ssh")}, {}},
        {"an unknown step", {QStringLiteral("sh"), QStringLiteral("-c"), QStringLiteral("id")}, {}},
        {"a good step, then a hostile one", install(p.hostsFile, "127.0.0.1 changed\n") +
                                                QStringList{QStringLiteral("remove"), p.hostsFile + QStringLiteral("/..")},
         "127.0.0.1 changed\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QStringList before = snapshot(root.path());
        const ScriptRun run = runScriptAsRoot(runner, c.steps, c.input);
        EXPECT_EQ(run.exitCode, 3) << run.error.toStdString();
        EXPECT_TRUE(run.error.contains("Refused: ")) << run.error.toStdString();
        EXPECT_EQ(snapshot(root.path()), before);
    }
}
