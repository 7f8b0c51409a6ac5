#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace velmora {

// An editor or terminal the settings offer by name: the bundle path it has on macOS, and the
// program that stands for it here.
struct KnownApplication {
    QString name;
    QString bundlePath;
    QString command;
};

// The eleven known applications ("Custom" is not among them), editors first.
const QList<KnownApplication>& knownApplications();
std::optional<KnownApplication> knownApplication(const QString& name);

// Finds the program of an application on the search path. Tests give their own folders.
class ApplicationLocator {
public:
    // An empty list searches the folders of PATH.
    explicit ApplicationLocator(QStringList searchPaths = {});

    // The absolute path of the program, or empty when it is not installed.
    QString find(const QString& command) const;
    // The program of a known application: its absolute path when installed, else the bare command
    // (so a launch reports the missing program); empty for a name that is not known.
    QString programFor(const QString& name) const;
    bool isInstalled(const QString& name) const;

private:
    QStringList m_searchPaths;
};

} // namespace velmora
