/*
 * Keeps the state behind the script picker: choosing a script builds a run command from its name
 * and the site's runtime type and package manager, and the user may then edit it. Changes are
 * announced through changed() so that a view can redraw. createProcess() checks the selection and
 * the command and returns the process without storing it.
 */
#include "sites/sheets/NodeScriptModel.h"

#include "models/ProjectSite.h"
#include "models/RuntimeEnvironment.h"
#include "process/ProcessResolution.h"
#include "sites/sheets/SheetSupport.h"

#include <QRegularExpression>

#include <algorithm>

namespace velmora::sites::sheets {

QString shellWord(const QString& scriptName) {
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_][A-Za-z0-9_:.@/+=-]*$"));
    if (plain.match(scriptName).hasMatch())
        return scriptName;
    QString quoted = scriptName;
    // A single quote cannot be escaped inside single quotes, so each one closes the string, adds
    // an escaped quote and opens it again: it's becomes 'it'\''s'.
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

const QStringList& NodeScriptModel::webScriptNames() {
    static const QStringList names{QStringLiteral("start"), QStringLiteral("dev"), QStringLiteral("serve"),
                                   QStringLiteral("server"), QStringLiteral("web")};
    return names;
}

NodeScriptModel::NodeScriptModel(const ProjectSite& site, QMap<QString, QString> availableScripts,
                                 QObject* parent)
    : QObject(parent)
    , m_siteName(site.name())
    , m_scripts(std::move(availableScripts)) {
    if (const RuntimeEnvironment* node = site.nodeRuntime()) {
        m_runtimeType = node->runtimeType();
        if (const auto nodejs = node->configuration().nodejs)
            m_packageManager = nodejs->packageManager;
    }
}

QStringList NodeScriptModel::sortedScriptNames() const {
    QStringList names = m_scripts.keys();
    // By character code, so "Build" comes before "assets".
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) { return a < b; });
    return names;
}

bool NodeScriptModel::canCreateProcess() const {
    return !m_selected.isEmpty() && !trimSpacesAndTabs(m_command).isEmpty();
}

void NodeScriptModel::setCustomCommand(const QString& command) {
    if (command == m_command)
        return;
    m_command = command;
    emit changed();
}

void NodeScriptModel::setWebProcess(bool on) {
    // A checkbox updated from changed() reports its new value back here; stopping on an equal
    // value ends that round trip.
    if (on == m_isWeb)
        return;
    m_isWeb = on;
    emit changed();
}

void NodeScriptModel::selectScript(const QString& name, bool isWeb) {
    m_selected = name;
    m_isWeb = isWeb;
    m_command = resolution::scriptRunCommand(shellWord(name), m_runtimeType, m_packageManager);
    emit changed();
}

void NodeScriptModel::selectDefaultScript() {
    // The map is walked in key order, so the order of webScriptNames() has no effect: with both
    // start and dev present, dev wins. Without a web name the first key is taken as a background
    // process.
    for (auto it = m_scripts.cbegin(); it != m_scripts.cend(); ++it)
        if (webScriptNames().contains(it.key()))
            return selectScript(it.key(), true);
    if (!m_scripts.isEmpty())
        selectScript(m_scripts.firstKey(), false);
}

std::optional<ProjectProcess> NodeScriptModel::createProcess() {
    m_error.clear();
    std::optional<ProjectProcess> process;
    const QString command = trimSpacesAndTabs(m_command);
    if (m_selected.isEmpty())
        m_error = QStringLiteral("Please select a script");
    else if (command.isEmpty())
        m_error = QStringLiteral("Command cannot be empty");
    else
        process = ProjectProcess{m_selected, command, m_isWeb, std::nullopt, std::nullopt};
    // Emitted on failure as well, so that the view picks up the new or cleared message.
    emit changed();
    return process;
}

} // namespace velmora::sites::sheets
