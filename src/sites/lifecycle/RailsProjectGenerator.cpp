/*
 * Creates a new Rails application on disk by running the Ruby tools one after another and writing
 * a few project files between them. generateProject checks the request, packs its inputs into a
 * Job and hands that to a background queue, where runSteps works through it and stops at the first
 * failure. Progress texts and the final outcome are posted back to the generator's thread, where
 * finish updates the published state before the caller's callback runs. The m_isGenerating flag
 * admits one generation at a time. It is set before the job is queued and cleared only in finish,
 * so each accepted request has to end there.
 */
#include "sites/lifecycle/RailsProjectGenerator.h"

#include "platform/AtomicFile.h"
#include "platform/SystemLog.h"
#include "platform/MainThread.h"

#include <QFile>
#include <QFileInfo>

namespace velmora::sites {

namespace {

using Outcome = RailsProjectGenerator::Outcome;
using Step = Result<void, RailsGeneratorError>;
const QString kLogPrefix = QStringLiteral("Rails Generator");

RailsGeneratorError fileError(const QString& message) {
    return {RailsGeneratorError::Kind::FileError, message};
}

// Turns the plain error text of the file helper into a FileError, so that file steps and command
// steps fail with the same type.
Step writeText(const QString& path, const QString& text) {
    auto written = writeFileAtomically(path, text.toUtf8());
    return written ? Step() : Step::failure(fileError(written.error()));
}

} // namespace

// Holds copies of all inputs, so the worker reads no generator members while the main thread may
// change them. The executor is the exception: it is only pointed to and must outlive the job.
struct RailsProjectGenerator::Job {
    CommandExecutor* executor;
    HomePaths home;
    QString name;
    QString parent;
    QString folder;
    RailsTemplate templ;
    std::optional<QString> rubyVersion;
    std::optional<ActiveEnvironmentInfo> chosen; // none: the active environment
    std::function<void(QString)> progress;       // posts to the main thread

    // An environment chosen by the caller wins and the file is then not read. A missing file is
    // reported as ActiveEnvironmentNotFound, one that exists but cannot be opened as FileError,
    // and a parse failure is passed on as it is.
    Result<ActiveEnvironmentInfo, RailsGeneratorError> loadActiveEnvironment() const {
        using R = Result<ActiveEnvironmentInfo, RailsGeneratorError>;
        if (chosen)
            return *chosen;
        QFile file(home.configDir() + QStringLiteral("/active-environment"));
        if (!file.exists())
            return R::failure({RailsGeneratorError::Kind::ActiveEnvironmentNotFound, {}});
        if (!file.open(QIODevice::ReadOnly))
            return R::failure(fileError(file.errorString()));
        return parseActiveEnvironment(QString::fromUtf8(file.readAll()));
    }

    Step runCommand(const QStringList& command, const QString& workingFolder,
                    const ActiveEnvironmentInfo& env) const {
        // The search path is built on this process's own PATH, read anew for each command.
        const QMap<QString, QString> environment = rubyCommandEnvironment(env, qEnvironmentVariable("PATH"));
        SystemLog::log(QStringLiteral("Running command: ") + command.join(QLatin1Char(' ')) +
                       QStringLiteral(" in ") + workingFolder);
        SystemLog::log(QStringLiteral("Environment - GEM_HOME: ") + env.gemHome);
        SystemLog::log(QStringLiteral("Environment - GEM_PATH: ") + env.gemPath);
        SystemLog::log(QStringLiteral("Environment - RUBY_BIN_PATH: ") + env.binPath);
        SystemLog::log(QStringLiteral("Environment - PATH: ") + environment.value(QStringLiteral("PATH")));
        ExecutionConfig config;
        config.workingDirectory = workingFolder;
        config.environment = environment;
        // The limit applies to each command separately, not to the whole generation.
        config.timeout = 300;
        config.logPrefix = kLogPrefix;
        auto outcome = executor->execute(command, config);
        if (!outcome)
            return Step::failure({RailsGeneratorError::Kind::Executor, outcome.error().message()});
        return {};
    }

    Step addGems(const QStringList& gems) const {
        QFile gemfile(folder + QStringLiteral("/Gemfile"));
        if (!gemfile.open(QIODevice::ReadOnly))
            return Step::failure({RailsGeneratorError::Kind::GemfileNotFound, {}});
        QString text = QString::fromUtf8(gemfile.readAll());
        // The line break goes in front of each entry, so the first gem starts on its own line even
        // when the Gemfile does not end with a newline. The name is put between single quotes
        // unescaped and so must not contain one.
        for (const QString& gem : gems)
            text += QStringLiteral("\ngem '") + gem + QLatin1Char('\'');
        return writeText(gemfile.fileName(), text);
    }

    Step rehashShims() const {
        const QString script = home.binDir() + QStringLiteral("/velmora-rehash");
        // A missing script is only logged and counts as success, since the project itself is
        // complete without it. A script that exists but fails does end the generation with an
        // error.
        if (!QFileInfo::exists(script)) {
            SystemLog::log(QStringLiteral("Warning: velmora-rehash not found at ") + script);
            return {};
        }
        ExecutionConfig config;
        config.timeout = 30;
        config.logPrefix = kLogPrefix;
        auto outcome = executor->execute({script}, config);
        if (!outcome)
            return Step::failure({RailsGeneratorError::Kind::Executor, outcome.error().message()});
        SystemLog::log(QStringLiteral("Rehashed shims to include newly installed gems"));
        return {};
    }
};

RailsProjectGenerator::RailsProjectGenerator(CommandExecutor& executor, HomePaths home, QObject* parent)
    : QObject(parent)
    , m_executor(executor)
    , m_home(std::move(home))
    , m_queue(std::make_unique<TaskOwner>(QStringLiteral("com.velmora.rails-generator"))) {}

RailsProjectGenerator::~RailsProjectGenerator() = default;

// Passing no environment makes the job read the active one from the configuration folder.
void RailsProjectGenerator::generateProject(const QString& name, const QString& parentDirectory,
                                            RailsTemplate templ, const std::optional<QString>& rubyVersion,
                                            std::function<void(Outcome)> done) {
    generateProject(name, parentDirectory, templ, rubyVersion, std::nullopt, std::move(done));
}

void RailsProjectGenerator::generateProject(const QString& name, const QString& parentDirectory,
                                            RailsTemplate templ, const std::optional<QString>& rubyVersion,
                                            const std::optional<ActiveEnvironmentInfo>& environment,
                                            std::function<void(Outcome)> done) {
    // A second request is refused on the spot: its callback runs before this call returns, and the
    // state and signals of the running generation are left alone.
    if (m_isGenerating) {
        done(Outcome::failure({RailsGeneratorError::Kind::GenerationInProgress, {}}));
        return;
    }
    // Set before the signal goes out, so a slot that calls generateProject again is refused
    // instead of starting a second job.
    m_isGenerating = true;
    emit isGeneratingChanged(true);
    if (m_generationError) {
        m_generationError.reset();
        emit generationErrorChanged();
    }
    // The name becomes both a path component and a command argument, so it is checked before
    // either is built. By now the busy state has been announced, which is why the refusal has to
    // go through finish.
    if (isUnsafeProjectName(name)) {
        const auto refused = Outcome::failure({RailsGeneratorError::Kind::InvalidProjectName, name});
        // State is settled before the callback runs, so the callback may start the next generation
        // at once.
        finish(refused, true);
        done(refused);
        return;
    }
    QPointer<RailsProjectGenerator> self(this);
    Job job{
        &m_executor,
        m_home,
        name,
        parentDirectory,
        parentDirectory + QLatin1Char('/') + name,
        templ,
        rubyVersion,
        environment,
        [self](QString text) { postTo(self, [text](RailsProjectGenerator& g) { g.setProgress(text); }); }};
    // The worker uses self only to post back. If the generator is destroyed first, the posted call
    // is dropped and done is never called.
    m_queue->async([self, job = std::move(job), done = std::move(done)]() mutable {
        Outcome outcome = runSteps(job);
        postTo(self,
               [outcome = std::move(outcome), done = std::move(done)](RailsProjectGenerator& g) mutable {
                   const bool exists =
                       !outcome.ok() && outcome.error().kind == RailsGeneratorError::Kind::DirectoryExists;
                   // An existing folder is reported through the callback but not kept as
                   // generationError. The outcome is moved into done only afterwards, because
                   // finish still reads it.
                   g.finish(outcome, !exists);
                   done(std::move(outcome));
               });
    });
}

// Runs on the worker queue, and the order of steps matters: the later ones need the folder that
// "rails new" creates. A failed step returns at once and leaves on disk what earlier steps wrote.
Outcome RailsProjectGenerator::runSteps(const Job& job) {
    // exists() follows links and is false for a dangling one, so the link itself is tested too.
    if (QFileInfo::exists(job.folder) || QFileInfo(job.folder).isSymLink())
        return Outcome::failure({RailsGeneratorError::Kind::DirectoryExists, job.folder});
    auto env = job.loadActiveEnvironment();
    if (!env)
        return Outcome::failure(env.error());
    const ActiveEnvironmentInfo& e = env.value();
    const QString ruby = e.ruby();
    const QString rb = QStringLiteral("-S");

    job.progress(QStringLiteral("Generating Rails application..."));
    // With -S, Ruby looks the script up on the PATH and runs it itself, so the environment's own
    // interpreter is used whatever the script's first line says. The bare name works because the
    // command runs in the parent folder.
    QStringList railsNew{ruby, rb, QStringLiteral("rails"), QStringLiteral("new"), job.name};
    if (auto s = job.runCommand(railsNew + railsNewOptions(job.templ), job.parent, e); !s)
        return Outcome::failure(s.error());
    job.progress(QStringLiteral("Setting up Ruby version..."));
    // A requested version goes into the file only; the commands keep using the loaded environment.
    // Without a request, the file names that environment's version.
    if (auto s =
            writeText(job.folder + QStringLiteral("/.ruby-version"), job.rubyVersion.value_or(e.version));
        !s)
        return Outcome::failure(s.error());
    // The Gemfile must be extended before "bundle install" below, or the extra gems would not be
    // installed with the rest.
    if (!extraGems(job.templ).isEmpty()) {
        job.progress(QStringLiteral("Adding additional gems..."));
        if (auto s = job.addGems(extraGems(job.templ)); !s)
            return Outcome::failure(s.error());
    }
    job.progress(QStringLiteral("Creating Procfile.dev..."));
    if (auto s = writeText(job.folder + QStringLiteral("/Procfile.dev"), procfileDevText(job.templ)); !s)
        return Outcome::failure(s.error());
    job.progress(QStringLiteral("Installing gems..."));
    if (auto s =
            job.runCommand({ruby, rb, QStringLiteral("bundle"), QStringLiteral("install")}, job.folder, e);
        !s)
        return Outcome::failure(s.error());
    // Follows the install so that commands brought in by the new gems are there to be picked up.
    job.progress(QStringLiteral("Updating command shims..."));
    if (auto s = job.rehashShims(); !s)
        return Outcome::failure(s.error());
    // Comes after the install because "rails db:create" loads the application and needs its gems.
    if (createsDatabase(job.templ)) {
        job.progress(QStringLiteral("Setting up database..."));
        if (auto s = job.runCommand({ruby, rb, QStringLiteral("rails"), QStringLiteral("db:create")},
                                    job.folder, e);
            !s)
            return Outcome::failure(s.error());
    }
    return job.folder;
}

// On failure the last progress text stays, showing the step that was reached. The busy flag is
// cleared last, so slots of the earlier signals still see a generation running and cannot start
// another.
void RailsProjectGenerator::finish(const Outcome& outcome, bool recordError) {
    if (outcome.ok()) {
        setProgress(QStringLiteral("Rails project created successfully!"));
    } else if (recordError) {
        m_generationError = outcome.error().message();
        emit generationErrorChanged();
    }
    m_isGenerating = false;
    emit isGeneratingChanged(false);
}

void RailsProjectGenerator::setProgress(const QString& text) {
    m_generationProgress = text;
    emit generationProgressChanged(text);
}

} // namespace velmora::sites
