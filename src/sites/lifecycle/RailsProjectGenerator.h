#pragma once

#include "platform/CommandExecutor.h"
#include "platform/TaskOwner.h"
#include "platform/HomePaths.h"
#include "sites/lifecycle/RailsTemplates.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

namespace velmora::sites {

// Creates a new Rails application with the active (or a chosen) Ruby environment: `rails new` with the
// template's options, .ruby-version, extra gems, Procfile.dev, `bundle install`, a rehash of the
// shims and the development database. One generation at a time; the steps run on the
// generator's own queue and the published fields change on the main thread.
class RailsProjectGenerator : public QObject {
    Q_OBJECT
public:
    using Outcome = Result<QString, RailsGeneratorError>;

    RailsProjectGenerator(CommandExecutor& executor, HomePaths home, QObject* parent = nullptr);
    ~RailsProjectGenerator() override;

    bool isGenerating() const { return m_isGenerating; }
    const QString& generationProgress() const { return m_generationProgress; }
    const std::optional<QString>& generationError() const { return m_generationError; }

    // Call on the main thread; `done` receives the new project's folder or the error, on the main
    // thread. The name must be a plain folder name: one that could be read as an option or leave
    // the parent folder is refused before anything runs.
    void generateProject(const QString& name, const QString& parentDirectory, RailsTemplate templ,
                         const std::optional<QString>& rubyVersion, std::function<void(Outcome)> done);
    // The same with the Ruby environment the user chose instead of the active one: its commands,
    // gems and (without a version of the user's own) its version for .ruby-version.
    void generateProject(const QString& name, const QString& parentDirectory, RailsTemplate templ,
                         const std::optional<QString>& rubyVersion,
                         const std::optional<ActiveEnvironmentInfo>& environment,
                         std::function<void(Outcome)> done);

signals:
    void isGeneratingChanged(bool generating);
    void generationProgressChanged(const QString& progress);
    void generationErrorChanged();

private:
    struct Job;
    static Outcome runSteps(const Job& job);
    void setProgress(const QString& text);
    void finish(const Outcome& outcome, bool recordError);

    CommandExecutor& m_executor;
    HomePaths m_home;
    bool m_isGenerating = false;
    QString m_generationProgress;
    std::optional<QString> m_generationError;
    std::unique_ptr<TaskOwner> m_queue; // last member: waited for, bounded, before the rest goes
};

} // namespace velmora::sites
