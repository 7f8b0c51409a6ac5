/*
 * Checks each request and passes it on to a detached helper program or, for showing a file in its
 * folder, to a D-Bus file manager. File requests become absolute file URLs and go through openUrl,
 * which shares startDetached with openWith. Bad input and a program that cannot start come back as
 * a failure, while what a started program does later is not seen. reveal is the one asynchronous
 * path: it returns before the file manager answers, so a later problem reaches only the log.
 */
#include "platform/Workspace.h"

#include "platform/SystemLog.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace velmora {

namespace {

// Yields a full path because the launch command is given the entry as a file. An absolute id is
// checked for existence only, any other is looked up in the standard application folders. Empty
// means not found.
QString findDesktopEntry(const QString& id) {
    if (QDir::isAbsolutePath(id))
        return QFileInfo::exists(id) ? id : QString();
    return QStandardPaths::locate(QStandardPaths::ApplicationsLocation, id);
}

} // namespace

// Looks for xdg-open on PATH once, when the options are built. The presence of gio is not checked
// here, so its absence shows up as a start failure in startDetached.
Workspace::Options Workspace::Options::standard() {
    Options options;
    if (QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty()) {
        options.opener = QStringLiteral("gio");
        options.openerArguments = {QStringLiteral("open")};
    } else {
        options.opener = QStringLiteral("xdg-open");
    }
    return options;
}

Workspace::Workspace(Options options, QObject* parent)
    : QObject(parent)
    , m_options(std::move(options)) {}

Result<void, QString> Workspace::startDetached(const QString& program, const QStringList& arguments) {
    // A QProcess object, rather than the static call, lets standard input be redirected and gives
    // an error text. It may go out of scope after the start, since a detached program does not
    // depend on it.
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    // With the null device as input, the program reads end of file instead of sharing this
    // process's input.
    process.setStandardInputFile(QProcess::nullDevice());
    if (!process.startDetached())
        return Result<void, QString>::failure(QStringLiteral("Could not start ") + program +
                                              QStringLiteral(": ") + process.errorString());
    return {};
}

Result<void, QString> Workspace::openUrl(const QUrl& url) {
    // Text such as "example.com" parses as a valid relative URL, so the scheme needs a check of
    // its own.
    if (!url.isValid() || url.scheme().isEmpty())
        return Result<void, QString>::failure(QStringLiteral("Not a URL: ") + url.toString());
    return startDetached(m_options.opener,
                         m_options.openerArguments + QStringList{url.toString(QUrl::FullyEncoded)});
}

Result<void, QString> Workspace::openFile(const QString& path) {
    if (!QFileInfo::exists(path))
        return Result<void, QString>::failure(QStringLiteral("No such file or folder: ") + path);
    // The opener gets a URL, so a relative path is resolved against the current folder first.
    // Encoding then keeps special characters in the name: "a b#1.txt" ends in "a%20b%231.txt",
    // where a bare "#" would begin a fragment.
    return openUrl(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
}

Result<void, QString> Workspace::openWith(const QString& path, const QString& application) {
    if (!QFileInfo::exists(path))
        return Result<void, QString>::failure(QStringLiteral("No such file or folder: ") + path);
    const QString absolute = QFileInfo(path).absoluteFilePath();
    if (application.endsWith(QStringLiteral(".desktop"))) {
        const QString entry = findDesktopEntry(application);
        if (entry.isEmpty())
            return Result<void, QString>::failure(QStringLiteral("No application named ") + application);
        // gio honours the entry's Exec line and its field codes, which we would otherwise re-implement.
        return startDetached(QStringLiteral("gio"), {QStringLiteral("launch"), entry, absolute});
    }
    // An absolute path skips the PATH search, so the check below also covers a file that is
    // missing or not executable.
    const QString program =
        QDir::isAbsolutePath(application) ? application : QStandardPaths::findExecutable(application);
    if (program.isEmpty() || !QFileInfo(program).isExecutable())
        return Result<void, QString>::failure(QStringLiteral("No application named ") + application);
    return startDetached(program, {absolute});
}

Result<void, QString> Workspace::reveal(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists())
        return Result<void, QString>::failure(QStringLiteral("No such file or folder: ") + path);
    // This is the folder that contains the item, also when the item is itself a folder: "/a/b"
    // gives "/a".
    const QString folder = info.absolutePath();
    if (m_options.fileManagerService.isEmpty())
        return openFile(folder);

    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return openFile(folder);
    QDBusMessage call = QDBusMessage::createMethodCall(
        m_options.fileManagerService, QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    // ShowItems takes a list of URIs and a startup id, which stays empty here. Both arguments must
    // be present to match the method's signature.
    call << QStringList{QUrl::fromLocalFile(info.absoluteFilePath()).toString(QUrl::FullyEncoded)}
         << QString();
    // Asynchronous: a file manager that is started for this call may take a moment, and the main
    // thread does not wait for it. Without an answer the folder is opened instead.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    // With this object as parent and context, the handler does not run after the Workspace is
    // gone. The folder is captured by value because reveal has returned by then.
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, folder] {
        watcher->deleteLater();
        if (!watcher->isError())
            return;
        SystemLog::log(QStringLiteral("File manager did not answer (") + watcher->error().message() +
                       QStringLiteral("); opening the folder instead"));
        if (auto opened = openFile(folder); !opened)
            SystemLog::log(opened.error());
    });
    return {};
}

Result<void, QString> Workspace::selectFile(const QString& file, const QString& rootPath) {
    if (file.isEmpty())
        return openFile(rootPath);
    return reveal(file);
}

} // namespace velmora
