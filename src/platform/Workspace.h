#pragma once

#include "platform/Result.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>

namespace velmora {

// Hands URLs, files and folders to the desktop: the default application for a URL or file, a
// named application, or the file browser. Programs are started detached with an explicit argument
// list. Call from the main thread.
class Workspace : public QObject {
    Q_OBJECT
public:
    struct Options {
        // The desktop's opener and the arguments before the URL. By default xdg-open, or
        // "gio open" where xdg-open is missing.
        QString opener;
        QStringList openerArguments;
        // The D-Bus file-manager service asked to show a file selected in its folder; when it does
        // not answer, the file's folder is opened instead. Empty: always open the folder.
        QString fileManagerService = QStringLiteral("org.freedesktop.FileManager1");

        static Options standard();
    };

    explicit Workspace(Options options = Options::standard(), QObject* parent = nullptr);

    const Options& options() const { return m_options; }

    // Opens the URL with the user's default application for its scheme.
    Result<void, QString> openUrl(const QUrl& url);
    // Opens the file or folder with the user's default application for it.
    Result<void, QString> openFile(const QString& path);
    // Opens the file or folder with an application: an absolute path to a program, a program
    // name found on PATH, or a desktop entry ("org.gnome.TextEditor.desktop").
    Result<void, QString> openWith(const QString& path, const QString& application);
    // Shows the file browser on the file's folder with the file selected.
    Result<void, QString> reveal(const QString& path);
    // The file browser on `rootPath` with `file` selected, or on `rootPath` itself when `file` is empty.
    Result<void, QString> selectFile(const QString& file, const QString& rootPath);

private:
    Result<void, QString> startDetached(const QString& program, const QStringList& arguments);

    Options m_options;
};

} // namespace velmora
