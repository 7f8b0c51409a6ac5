#pragma once

#include "models/RuntimeEnvironment.h"
#include "sites/lifecycle/RailsTemplates.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

namespace velmora {
class ModelContext;
}

namespace velmora::sites {
class RailsProjectGenerator;
}

namespace velmora::sites::sheets {

// What the new-Rails-project sheet works with; the application hands in its one generator.
struct NewRailsProjectServices {
    ModelContext& context;
    RailsProjectGenerator& generator;
    std::function<QString()> installRoot; // where the Ruby environments are installed
};

// The state and actions of the sheet that generates a Rails application in a folder the user
// picks, with the Ruby environment the user picks. It makes no site: the new project's folder goes
// to `onProjectCreated`.
class NewRailsProjectModel : public QObject {
    Q_OBJECT
public:
    using ProjectCreated = std::function<void(const QString& projectPath)>;

    NewRailsProjectModel(NewRailsProjectServices services, ProjectCreated onProjectCreated,
                         QObject* parent = nullptr);

    const QString& projectName() const { return m_projectName; }
    void setProjectName(const QString& name); // validates
    const QString& parentDirectory() const { return m_parentDirectory; }
    // The folder picker's answer; an empty path (cancelled) changes nothing.
    void chooseParentDirectory(const QString& path);
    RailsTemplate selectedTemplate() const { return m_template; }
    void setSelectedTemplate(RailsTemplate templ);
    QList<RuntimeEnvironment*> rubyRuntimes() const;
    RuntimeEnvironment* selectedEnvironment() const { return m_environment; }
    void setSelectedEnvironment(RuntimeEnvironment* environment);
    bool useCustomRubyVersion() const { return m_useCustomRubyVersion; }
    void setUseCustomRubyVersion(bool on);
    const QString& customRubyVersion() const { return m_customRubyVersion; }
    void setCustomRubyVersion(const QString& version);
    const QString& errorMessage() const { return m_errorMessage; }

    // The parent folder and the name as typed, joined; empty until both are given.
    QString fullProjectPath() const;
    void validateInput();
    bool canCreateProject() const;
    bool isGenerating() const;
    QString generationProgress() const;
    // Runs the generation. On success the path goes to `onProjectCreated` (also when the sheet
    // has closed meanwhile) and finished() follows while the sheet is still there.
    void createProject();

signals:
    void changed();
    void finished();

private:
    void setErrorMessage(const QString& message);

    NewRailsProjectServices m_services;
    ProjectCreated m_onProjectCreated;
    QString m_projectName;
    QString m_parentDirectory;
    RailsTemplate m_template = RailsTemplate::Basic;
    QPointer<RuntimeEnvironment> m_environment;
    bool m_useCustomRubyVersion = false;
    QString m_customRubyVersion;
    QString m_errorMessage;
};

} // namespace velmora::sites::sheets
