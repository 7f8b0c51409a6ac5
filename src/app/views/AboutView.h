#pragma once

#include <QScrollArea>
#include <QString>

namespace velmora {

class Workspace;

// What the About window shows about the running program and machine.
struct AboutInfo {
    QString appVersion;  // "1.0.0" when unknown
    QString buildNumber; // "1" when unknown
    QString systemVersion;
    QString architecture;

    static AboutInfo current();
};

// "Apple Silicon (ARM64)" for arm64/arm64e, "Intel (x86_64)" for x86_64, other machine names unchanged.
QString architectureLabel(const QString& machine);

// The About window's content: icon, name and tagline, version and system, the features, what the
// application is built with, and links opened in the browser.
class AboutView : public QScrollArea {
    Q_OBJECT
public:
    AboutView(const AboutInfo& info, Workspace& workspace, QWidget* parent = nullptr);

    static const char* const kRepositoryUrl;
    static const char* const kIssuesUrl;
    static const char* const kDeveloperUrl;

private:
    QWidget* header();
    QWidget* infoCard(const AboutInfo& info);
    QWidget* features();
    QWidget* technologies();
    QWidget* resources();
    QWidget* linkButton(const QString& title, const QString& symbol, const QString& url);

    Workspace& m_workspace;
};

} // namespace velmora
