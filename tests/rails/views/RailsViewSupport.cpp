/*
 * Sets up what the tab tests share: an empty project folder, a replaceable bundle command and
 * services that record calls instead of opening anything. PATH is saved on construction and put
 * back on destruction.
 */
#include "RailsViewSupport.h"

#include <QDir>

namespace velmora::test {

RailsViewFixture::RailsViewFixture()
    : m_path(qgetenv("PATH")) {
    QDir().mkpath(project());
}

RailsViewFixture::~RailsViewFixture() {
    qputenv("PATH", m_path);
}

void RailsViewFixture::stubBundle(const QString& body) {
    writeScript(m_stubs.filePath(QStringLiteral("bin")), QStringLiteral("bundle"), body);
    // Built from the saved PATH, not the current one, so repeated calls do not pile up entries.
    qputenv("PATH", m_stubs.filePath(QStringLiteral("bin")).toUtf8() + ':' + m_path);
}

rails::views::RailsScreenServices RailsViewFixture::services() {
    rails::views::RailsScreenServices services;
    // The callbacks hold this fixture, so they must not be used after it is gone.
    services.openUrl = [this](const QUrl& url) { opened.append(url); };
    services.installRoot = [this] { return home.path(); };
    services.startProgram = [this](const QString& program, const QStringList& arguments) {
        started.append(QStringList{program} + arguments);
        return true;
    };
    // Only the path is given; a test that wants an editor creates the file itself.
    services.editorTools = {m_stubs.filePath(QStringLiteral("editor/code"))};
    return services;
}

} // namespace velmora::test
