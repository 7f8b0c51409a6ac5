#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace velmora {

// An editor or terminal the settings offer by name: the bundle path it has on macOS, the program
// that stands for it here, and the desktop entry (.desktop file name) a Linux desktop knows it by.
struct KnownApplication {
    enum class Kind { Editor, Terminal };
    QString name;
    QString bundlePath;
    QString command;
    QString desktopEntry;
    Kind kind = Kind::Editor;
};

// The editors and terminals of this platform ("Custom" is not among them), editors first.
const QList<KnownApplication>& knownApplications();
std::optional<KnownApplication> knownApplication(const QString& name);
// The names of one kind, in the table's order.
QStringList knownApplicationNames(KnownApplication::Kind kind);

// Finds the program of an application: on the search path, else through its desktop entry in
// the folders of applications (an entry whose Exec line is a program with at most field codes
// after it; one that needs a wrapper's arguments, such as `flatpak run`, does not count).
// Tests give their own folders.
class ApplicationLocator {
public:
    // An empty search list searches the folders of PATH. No desktop folders given: the system's
    // folders of applications when PATH is searched, else none (a test's folders stay its own).
    explicit ApplicationLocator(QStringList searchPaths = {},
                                std::optional<QStringList> desktopDirs = std::nullopt);

    // The absolute path of the program, or empty when it is not installed.
    QString find(const QString& command) const;
    // The program of a known application: its absolute path when installed, else the bare command
    // (so a launch reports the missing program); empty for a name that is not known.
    QString programFor(const QString& name) const;
    bool isInstalled(const QString& name) const;
    // The known applications of one kind that are installed, in the table's order.
    QStringList installed(KnownApplication::Kind kind) const;

private:
    QString locate(const KnownApplication& app) const;
    QString desktopEntryProgram(const QString& file) const;

    QStringList m_searchPaths;
    QStringList m_desktopDirs;
};

} // namespace velmora
