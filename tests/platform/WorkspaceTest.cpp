/*
 * Checks how URLs, files and folders are handed to other programs, without starting any real
 * desktop application. Small shell scripts stand in for the opener and an editor and write down
 * the arguments they receive; the tests wait for that record and compare it. Showing a file in its
 * folder is tested against an object registered on the session bus, and again with no file manager
 * to answer, where the opener must receive the folder. The D-Bus test needs a running session bus
 * and fails without one.
 */
#include "platform/Workspace.h"
#include "support/QtPrinters.h"
#include "support/TempHome.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusError>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace velmora;

namespace {

// A program that writes its arguments, one a line, to a file named after it, and returns.
QString makeRecorder(const QString& folder, const QString& name) {
    const QString path = folder + QLatin1Char('/') + name;
    // The arguments go to a .tmp file that is then renamed, so whoever sees the .args file sees it
    // complete. "$@" in quotes keeps an argument with spaces on one line.
    test::writeFile(path, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.tmp\"\nmv \"$0.tmp\" \"$0.args\"\n");
    // The script is started as a program, so its owner needs the execute permission.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

// Waits for the detached program to have recorded its arguments.
QStringList recordedArguments(const QString& recorder) {
    const QString file = recorder + QStringLiteral(".args");
    // On a timeout the marker makes the caller's comparison fail with a readable value.
    if (!test::waitUntil([&] { return QFileInfo::exists(file); }))
        return {QStringLiteral("<nothing recorded>")};
    QString text = QString::fromUtf8(test::readFile(file));
    // Removed so that the next call waits for a new recording and does not return this one again.
    QFile::remove(file);
    // Each argument ends with a newline: "open\nurl\n" would split into three parts, the last one
    // empty.
    text.chop(1);
    return text.split(QLatin1Char('\n'));
}

// The order of the members matters: opener and file are built from home, which must be initialised
// first. The folder name holds spaces, a semicolon and $(id), so a path that went through a shell
// would arrive split or changed.
struct WorkspaceSandbox {
    test::TempHome home;
    QString opener = makeRecorder(home.path(), QStringLiteral("opener"));
    QString file = home.file(QStringLiteral("My Project; $(id)/config.yml"));

    WorkspaceSandbox() { test::writeFile(file, "x"); }

    // With no argument the file manager's name stays empty, which leaves the opener as the way to
    // show a folder.
    Workspace::Options options(const QString& fileManager = QString()) const {
        Workspace::Options o;
        o.opener = opener;
        o.openerArguments = {QStringLiteral("open")};
        o.fileManagerService = fileManager;
        return o;
    }
    // Fully encoded, as the opener receives it: the spaces in "My Project; $(id)" become %20.
    QString fileUrl(const QString& path) const {
        return QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
    }
};

// Stands in for the desktop's file manager on the session bus.
class FakeFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    QStringList shown;
public Q_SLOTS:
    // The slot's name and parameters form the D-Bus method that callers look up, so they must stay
    // as they are. The second string is ignored.
    void ShowItems(const QStringList& uris, const QString&) { shown += uris; }
};

} // namespace

TEST(Workspace, HandsUrlsAndFilesToTheOpenerAsSingleArguments) {
    WorkspaceSandbox box;
    Workspace workspace(box.options());

    // The space must arrive as %20, and the & must not end the argument as it would in a shell.
    ASSERT_TRUE(workspace.openUrl(QUrl(QStringLiteral("http://shop.test/a b?q=1&r=2"))));
    EXPECT_EQ(recordedArguments(box.opener),
              (QStringList{QStringLiteral("open"), QStringLiteral("http://shop.test/a%20b?q=1&r=2")}));

    ASSERT_TRUE(workspace.openFile(box.file));
    EXPECT_EQ(recordedArguments(box.opener), (QStringList{QStringLiteral("open"), box.fileUrl(box.file)}));

    // A missing file is reported as an error that names the problem, and the URL without a scheme
    // below is refused too.
    auto missing = workspace.openFile(box.home.file(QStringLiteral("nothing-here")));
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().startsWith(QStringLiteral("No such file or folder: ")));
    EXPECT_FALSE(workspace.openUrl(QUrl(QStringLiteral("no scheme"))));
}

TEST(Workspace, OpensWithANamedApplication) {
    WorkspaceSandbox box;
    Workspace workspace(box.options());
    const QString editor = makeRecorder(box.home.path(), QStringLiteral("editor"));
    const QString folder = QFileInfo(box.file).path();

    // A named application gets the plain path, neither a file URL nor the opener's "open" before
    // it.
    ASSERT_TRUE(workspace.openWith(folder, editor));
    EXPECT_EQ(recordedArguments(editor), QStringList{folder});

    auto unknown = workspace.openWith(folder, QStringLiteral("no-such-editor-velmora"));
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error(), QStringLiteral("No application named no-such-editor-velmora"));
    EXPECT_FALSE(workspace.openWith(folder, QStringLiteral("no-such-entry.desktop")));
}

TEST(Workspace, RevealAsksTheFileManagerOverDBus) {
    WorkspaceSandbox box;
    QDBusConnection bus = QDBusConnection::sessionBus();
    ASSERT_TRUE(bus.isConnected()) << "no D-Bus session bus: " << bus.lastError().message().toStdString();
    // The process id keeps test runs at the same time from claiming the same name on the shared
    // bus.
    const QString service =
        QStringLiteral("com.velmora.test.FileManager%1").arg(QCoreApplication::applicationPid());
    FakeFileManager fileManager;
    // The object is registered before the name, so it can already answer once the name can be
    // found.
    ASSERT_TRUE(bus.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &fileManager,
                                   QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(bus.registerService(service));
    Workspace workspace(box.options(service));

    ASSERT_TRUE(workspace.reveal(box.file));
    // Waits for the slot to fill the list, so the test does not depend on the call having arrived
    // when reveal() returns.
    EXPECT_TRUE(test::waitUntil([&] { return !fileManager.shown.isEmpty(); }));
    EXPECT_EQ(fileManager.shown, QStringList{box.fileUrl(box.file)});

    // The bus connection outlives this test, so the name and the object are withdrawn here.
    bus.unregisterService(service);
    bus.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
}

TEST(Workspace, RevealWithoutAFileManagerOpensTheFolder) {
    WorkspaceSandbox box;
    const QString folder = QFileInfo(box.file).path();
    // Nobody owns the first name, so the call fails and the folder is opened instead.
    for (const QString& service : {QStringLiteral("com.velmora.test.NoFileManager"), QString()}) {
        SCOPED_TRACE(service.toStdString());
        Workspace workspace(box.options(service));
        ASSERT_TRUE(workspace.reveal(box.file));
        // The opener gets the folder and not the file, for an unowned name as well as for an empty
        // one.
        EXPECT_EQ(recordedArguments(box.opener), (QStringList{QStringLiteral("open"), box.fileUrl(folder)}));
    }
    Workspace workspace(box.options());
    // With no file to select, the folder given as the second argument is opened.
    ASSERT_TRUE(workspace.selectFile(QString(), folder));
    EXPECT_EQ(recordedArguments(box.opener), (QStringList{QStringLiteral("open"), box.fileUrl(folder)}));
}

#include "WorkspaceTest.moc"
