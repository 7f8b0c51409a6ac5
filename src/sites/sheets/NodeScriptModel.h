#pragma once

#include "models/ProjectType.h"
#include "models/RuntimeEnums.h"

#include <QMap>
#include <QObject>
#include <QStringList>

#include <optional>

namespace velmora {
class ProjectSite;
}

namespace velmora::sites::sheets {

// A package.json script name as one shell word: plain names stay as they are, anything else is
// single-quoted, so a name can never become shell syntax in the command line the site runs.
QString shellWord(const QString& scriptName);

// The Node.js script sheet's state: the picked script, the command that will run and whether the
// process serves web traffic. It starts and stores nothing; createProcess() hands the process back.
class NodeScriptModel : public QObject {
    Q_OBJECT
public:
    // Script names treated as web processes, in this order.
    static const QStringList& webScriptNames();

    NodeScriptModel(const ProjectSite& site, QMap<QString, QString> availableScripts,
                    QObject* parent = nullptr);

    QString siteName() const { return m_siteName; }
    const QMap<QString, QString>& availableScripts() const { return m_scripts; }
    QStringList sortedScriptNames() const; // by character code
    QString selectedScript() const { return m_selected; }
    QString customCommand() const { return m_command; }
    bool isWebProcess() const { return m_isWeb; }
    QString errorMessage() const { return m_error; }
    bool canCreateProcess() const;

    void setCustomCommand(const QString& command);
    void setWebProcess(bool on);
    void selectScript(const QString& name, bool isWeb);
    void selectDefaultScript();
    // The process to hand back, or none with the message in errorMessage().
    std::optional<ProjectProcess> createProcess();

signals:
    void changed();

private:
    // The site's name and Node.js environment as they were when the sheet opened.
    QString m_siteName;
    std::optional<RuntimeType> m_runtimeType;
    std::optional<PackageManager> m_packageManager;
    QMap<QString, QString> m_scripts;
    QString m_selected;
    QString m_command;
    bool m_isWeb = true;
    QString m_error;
};

} // namespace velmora::sites::sheets
