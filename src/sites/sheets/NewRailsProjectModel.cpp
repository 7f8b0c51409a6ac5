/*
 * Holds the input for generating a Rails project, checks it, and starts the generator with it.
 * Setters store a value and emit changed(); those for the name and the folder also validate, which
 * fills or clears the one error message. That message is shared with errors from the generator,
 * and while it is set canCreateProject() is false. Progress is not copied but read from the
 * generator, whose signals are passed on as changed(). A successful run calls the creation
 * callback first and emits finished() after it.
 */
#include "sites/sheets/NewRailsProjectModel.h"

#include "models/ModelContext.h"
#include "models/RuntimeEnvironment.h"
#include "sites/lifecycle/RailsProjectGenerator.h"
#include "sites/sheets/SheetSupport.h"

#include <QDir>
#include <QFileInfo>

namespace velmora::sites::sheets {

NewRailsProjectModel::NewRailsProjectModel(NewRailsProjectServices services, ProjectCreated onProjectCreated,
                                           QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_onProjectCreated(std::move(onProjectCreated)) {
    RailsProjectGenerator& generator = m_services.generator;
    connect(&generator, &RailsProjectGenerator::isGeneratingChanged, this, &NewRailsProjectModel::changed);
    connect(&generator, &RailsProjectGenerator::generationProgressChanged, this,
            &NewRailsProjectModel::changed);
    // An error left by an earlier generation shows at once, and every new one as it comes.
    auto showGeneratorError = [this] {
        // Only a present error is taken over; when the generator clears its own, the message shown
        // here stays.
        if (const auto& error = m_services.generator.generationError())
            setErrorMessage(*error);
    };
    connect(&generator, &RailsProjectGenerator::generationErrorChanged, this, showGeneratorError);
    connect(&m_services.context, &ModelContext::objectsChanged, this, &NewRailsProjectModel::changed);
    showGeneratorError();
}

void NewRailsProjectModel::setProjectName(const QString& name) {
    if (m_projectName == name)
        return;
    m_projectName = name;
    // Validation reads the stored name, so the assignment must come first. It may emit changed()
    // itself, so one edit can notify listeners several times.
    validateInput();
    emit changed();
}

void NewRailsProjectModel::chooseParentDirectory(const QString& path) {
    if (path.isEmpty())
        return;
    // Choosing the same folder again is deliberately not skipped: validation looks at the disk,
    // which may have changed since.
    m_parentDirectory = path;
    validateInput();
    emit changed();
}

void NewRailsProjectModel::setSelectedTemplate(RailsTemplate templ) {
    if (m_template == templ)
        return;
    m_template = templ;
    emit changed();
}

QList<RuntimeEnvironment*> NewRailsProjectModel::rubyRuntimes() const {
    return runtimesOfType(m_services.context, RuntimeType::Ruby);
}

void NewRailsProjectModel::setSelectedEnvironment(RuntimeEnvironment* environment) {
    if (m_environment == environment)
        return;
    // Held in a QPointer, so a deleted environment reads as null and canCreateProject() turns
    // false.
    m_environment = environment;
    emit changed();
}

void NewRailsProjectModel::setUseCustomRubyVersion(bool on) {
    if (m_useCustomRubyVersion == on)
        return;
    m_useCustomRubyVersion = on;
    emit changed();
}

void NewRailsProjectModel::setCustomRubyVersion(const QString& version) {
    if (m_customRubyVersion == version)
        return;
    m_customRubyVersion = version;
    emit changed();
}

QString NewRailsProjectModel::fullProjectPath() const {
    if (m_parentDirectory.isEmpty() || m_projectName.isEmpty())
        return {};
    QString parent = m_parentDirectory;
    // Trailing slashes go, but the size test spares the root: "/srv/apps//" with "shop" gives
    // "/srv/apps/shop", while "/" stays and gives "/shop" below.
    while (parent.size() > 1 && parent.endsWith(QLatin1Char('/')))
        parent.chop(1);
    if (parent == QStringLiteral("/"))
        return parent + m_projectName;
    return parent + QLatin1Char('/') + m_projectName;
}

// The first failing check wins: name, then folder, then an occupied target. Clearing the message
// first also removes a generator error, so editing the name or choosing a folder makes a new
// attempt possible.
void NewRailsProjectModel::validateInput() {
    setErrorMessage({});
    if (const auto error = validateProjectName(m_projectName))
        return setErrorMessage(*error);
    if (const auto error = validateParentDirectory(m_parentDirectory))
        return setErrorMessage(*error);
    const QString target = fullProjectPath();
    if (target.isEmpty())
        return;
    // exists() follows links and is false for one whose target is missing; isSymLink() catches
    // that case, where the name is taken all the same.
    if (QFileInfo::exists(target) || QFileInfo(target).isSymLink())
        setErrorMessage(QStringLiteral("A directory named '") + m_projectName +
                        QStringLiteral("' already exists in the selected location"));
}

bool NewRailsProjectModel::canCreateProject() const {
    return !trimSpacesAndTabs(m_projectName).isEmpty() && !m_parentDirectory.isEmpty() && m_environment &&
           m_errorMessage.isEmpty();
}

bool NewRailsProjectModel::isGenerating() const {
    return m_services.generator.isGenerating();
}

QString NewRailsProjectModel::generationProgress() const {
    return m_services.generator.generationProgress();
}

void NewRailsProjectModel::createProject() {
    // Only the environment is checked, because it is dereferenced below; callers test
    // canCreateProject() and isGenerating() beforehand.
    if (!m_environment)
        return;
    // A version typed earlier stays stored while the switch is off, but is not passed on.
    const std::optional<QString> version =
        m_useCustomRubyVersion ? std::optional<QString>(trimSpacesAndTabs(m_customRubyVersion))
                               : std::nullopt;
    // The generation runs with the environment chosen here, not whichever happens to be active.
    const auto environment = rubyEnvironmentInfo(*m_environment, m_services.installRoot());
    QPointer<NewRailsProjectModel> self(this);
    m_services.generator.generateProject(
        trimSpacesAndTabs(m_projectName), m_parentDirectory, m_template, version, environment,
        [self, created = m_onProjectCreated](RailsProjectGenerator::Outcome outcome) {
            if (!outcome) {
                if (self)
                    self->setErrorMessage(outcome.error().message());
                return;
            }
            // The callback is captured by value and so works without the model. It may also close
            // the sheet, which is why `self` is tested again after it.
            if (created)
                created(outcome.value());
            if (self)
                emit self->finished();
        });
}

void NewRailsProjectModel::setErrorMessage(const QString& message) {
    if (m_errorMessage == message)
        return;
    m_errorMessage = message;
    emit changed();
}

} // namespace velmora::sites::sheets
