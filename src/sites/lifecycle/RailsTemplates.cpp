/*
 * Supplies the per-template choices for a new Rails application, the texts of generator errors,
 * the Ruby environment for its commands and the checks on the user's input. Environment values
 * come either from the text of the active-environment file or from a stored RuntimeEnvironment.
 * Both routes end in the same ActiveEnvironmentInfo, which rubyCommandEnvironment turns into
 * variables, with rubySearchPath building the PATH. Nothing here starts a process or writes a
 * file; validateParentDirectory is the one function that looks at the disk.
 */
#include "sites/lifecycle/RailsTemplates.h"

#include "models/RuntimeEnvironment.h"
#include "platform/TextReading.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <unistd.h>

namespace velmora::sites {

namespace {

// $PORT stays literal here, since a C++ string expands nothing; it is left for whatever runs the
// Procfile to fill in.
const QString kWebLine = QStringLiteral("web: rails server -p $PORT");

} // namespace

// The result is also the key railsTemplateFromRaw compares with, so two templates must not share a
// text, and changing one makes the old text unreadable.
QString rawValue(RailsTemplate t) {
    switch (t) {
    case RailsTemplate::Basic:
        return QStringLiteral("basic");
    case RailsTemplate::Api:
        return QStringLiteral("api");
    case RailsTemplate::Minimal:
        return QStringLiteral("minimal");
    case RailsTemplate::FullStack:
        return QStringLiteral("full-stack");
    }
    // Reached only by a value outside the enumerators. The switch has no default, so a compiler
    // with switch warnings on can point out a newly added template.
    return {};
}

// Kept by hand beside the enum. A template left out of this list cannot be found by
// railsTemplateFromRaw, even if rawValue knows it.
QList<RailsTemplate> allRailsTemplates() {
    return {RailsTemplate::Basic, RailsTemplate::Api, RailsTemplate::Minimal, RailsTemplate::FullStack};
}

// Inverts rawValue by trying each listed template, so no second table has to be kept in step. The
// comparison is exact: "full-stack" gives FullStack, while "Full-Stack" or an empty text gives
// none.
std::optional<RailsTemplate> railsTemplateFromRaw(const QString& raw) {
    for (RailsTemplate t : allRailsTemplates())
        if (rawValue(t) == raw)
            return t;
    return std::nullopt;
}

// Each option is its own list element, so it can be passed as a separate argument without shell
// quoting. An empty list means plain `rails new` defaults.
QStringList railsNewOptions(RailsTemplate t) {
    switch (t) {
    case RailsTemplate::Basic:
        return {};
    case RailsTemplate::Api:
        return {QStringLiteral("--api")};
    case RailsTemplate::Minimal:
        return {QStringLiteral("--minimal"), QStringLiteral("--skip-test"),
                QStringLiteral("--skip-system-test")};
    // The Tailwind choice belongs with the css line of procfileDevText, whose watch task comes
    // from the Tailwind setup; change the two together.
    case RailsTemplate::FullStack:
        return {QStringLiteral("--css=tailwind"), QStringLiteral("--javascript=importmap")};
    }
    return {};
}

QStringList extraGems(RailsTemplate t) {
    if (t == RailsTemplate::Api)
        return {QStringLiteral("rack-cors")};
    if (t == RailsTemplate::FullStack)
        return {QStringLiteral("image_processing"), QStringLiteral("redis")};
    return {};
}

// FullStack yields two lines, web and css, because the Tailwind build needs its own watching
// process; the others yield the web line alone. The text has no trailing newline.
QString procfileDevText(RailsTemplate t) {
    if (t == RailsTemplate::FullStack)
        return kWebLine + QStringLiteral("\ncss: rails tailwindcss:watch");
    return kWebLine;
}

bool createsDatabase(RailsTemplate t) {
    return t != RailsTemplate::Api;
}

// Only CommandFailed uses exitCode: detail "bundle install" with exit code 1 reads "Command
// failed: bundle install (exit code: 1)". Kinds whose sentence is fixed ignore detail.
QString RailsGeneratorError::message() const {
    using K = Kind;
    switch (kind) {
    case K::DirectoryExists:
        return QStringLiteral("Directory already exists at: ") + detail;
    case K::CommandFailed:
        return QStringLiteral("Command failed: ") + detail + QStringLiteral(" (exit code: ") +
               QString::number(exitCode) + QLatin1Char(')');
    case K::ProcessStartFailed:
        return QStringLiteral("Failed to start process: ") + detail;
    case K::InvalidProjectName:
        return QStringLiteral("Invalid project name: ") + detail;
    case K::InvalidParentDirectory:
        return QStringLiteral("Invalid parent directory: ") + detail;
    case K::GenerationInProgress:
        return QStringLiteral("A Rails project generation is already in progress");
    case K::GemfileNotFound:
        return QStringLiteral("Gemfile not found in the generated project");
    case K::ActiveEnvironmentNotFound:
        return QStringLiteral(
            "Active Ruby environment configuration not found at ~/.velmora/config/active-environment");
    case K::InvalidActiveEnvironment:
        return QStringLiteral("Invalid active environment configuration. Please ensure a Ruby environment is "
                              "properly activated.");
    // These two carry a finished message in detail, so it is passed on without a prefix.
    case K::Executor:
    case K::FileError:
        return detail;
    }
    return {};
}

// Collects all pairs first and checks for the required keys afterwards, so the order of lines is
// free and unknown keys do no harm. A repeated key keeps its last value. A missing key fails the
// whole parse, but a key with an empty value counts as present.
Result<ActiveEnvironmentInfo, RailsGeneratorError> parseActiveEnvironment(const QString& text) {
    QMap<QString, QString> values;
    for (const QString& written : text.split(QLatin1Char('\n'))) {
        const QString line = text::trimmedBlanks(written);
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        // The value is everything after the first "=" (a path may hold one). The file is written
        // for the shell: a quoted value loses the backslashes of its escapes.
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // Without "=" there is no key to store, so the line is passed over instead of failing the
        // file.
        if (equals < 0)
            continue;
        const QString quoted = text::trimmedBlanks(line.mid(equals + 1));
        // For GEM_PATH="/a=b" the key is GEM_PATH and the quoted rest is unwrapped to /a=b. When
        // unwrapping changes nothing, the text was not a quoted value in that form, and the line
        // below just drops any stray quotes.
        const QString value = text::shellDoubleQuotedValue(quoted);
        values.insert(text::trimmedBlanks(line.left(equals)).remove(QLatin1Char('"')),
                      value == quoted ? QString(quoted).remove(QLatin1Char('"')) : value);
    }
    // The order must match the fields of ActiveEnvironmentInfo, because the return below fills
    // them by position: index 3 is RUBY_BIN_PATH and lands in binPath.
    const char* keys[] = {"RUBY_APP_ENVIRONMENT", "RUBY_APP_VERSION", "RUBY_ROOT",
                          "RUBY_BIN_PATH",        "GEM_HOME",         "GEM_PATH"};
    for (const char* key : keys)
        if (!values.contains(QLatin1String(key)))
            return Result<ActiveEnvironmentInfo, RailsGeneratorError>::failure(
                {RailsGeneratorError::Kind::InvalidActiveEnvironment, {}});
    auto v = [&](int i) { return values.value(QLatin1String(keys[i])); };
    return ActiveEnvironmentInfo{v(0), v(1), v(2), v(3), v(4), v(5)};
}

QString displayName(RailsTemplate t) {
    switch (t) {
    case RailsTemplate::Basic:
        return QStringLiteral("Basic Rails App");
    case RailsTemplate::Api:
        return QStringLiteral("API Only");
    case RailsTemplate::Minimal:
        return QStringLiteral("Minimal Setup");
    case RailsTemplate::FullStack:
        return QStringLiteral("Full Stack (with Hotwire)");
    }
    return {};
}

QString description(RailsTemplate t) {
    switch (t) {
    case RailsTemplate::Basic:
        return QStringLiteral("Standard Rails application with all default features");
    case RailsTemplate::Api:
        return QStringLiteral("Rails API-only application without views and assets");
    case RailsTemplate::Minimal:
        return QStringLiteral("Minimal Rails setup with essential gems only");
    case RailsTemplate::FullStack:
        return QStringLiteral("Full-featured Rails app with Hotwire, Tailwind CSS, and modern tooling");
    }
    return {};
}

// The root is the parent of the bin folder, so a bin path of /r/3.3/bin gives /r/3.3. The one gem
// folder serves as both gemHome and gemPath. If either path is absent, no partly filled record is
// returned.
std::optional<ActiveEnvironmentInfo> rubyEnvironmentInfo(const RuntimeEnvironment& environment,
                                                         const QString& installRoot) {
    const auto bin = environment.binPath(installRoot);
    const auto gems = environment.gemHome(installRoot);
    if (!bin || !gems)
        return std::nullopt;
    return ActiveEnvironmentInfo{
        environment.name(), environment.version(), QFileInfo(*bin).path(), *bin, *gems, *gems};
}

// Entries are dropped by substring, so folders below the named ones go too. With binPath /r/bin,
// "/usr/bin:/Users/me/.velmora/shims:/bin" becomes "/r/bin:/usr/bin:/bin". The chosen bin folder
// goes first because lookup takes the first match; the order of the rest is kept.
QString rubySearchPath(const QString& processPath, const QString& binPath) {
    QStringList kept;
    for (const QString& entry : processPath.split(QLatin1Char(':')))
        if (!entry.contains(QStringLiteral("/System/Library/Frameworks/Ruby.framework")) &&
            !entry.contains(QStringLiteral("/.velmora/shims")))
            kept << entry;
    return binPath + QLatin1Char(':') + kept.join(QLatin1Char(':'));
}

// The version appears twice, under the application's own key and as RUBY_VERSION. RUBYOPT=-W0
// silences Ruby's warnings, and DISABLE_SPRING keeps commands from going through a Spring server
// that may have been started with another environment.
QMap<QString, QString> rubyCommandEnvironment(const ActiveEnvironmentInfo& info, const QString& processPath) {
    return {{QStringLiteral("RUBY_APP_ENVIRONMENT"), info.environment},
            {QStringLiteral("RUBY_APP_VERSION"), info.version},
            {QStringLiteral("RUBY_ROOT"), info.root},
            {QStringLiteral("RUBY_BIN_PATH"), info.binPath},
            {QStringLiteral("RUBY_VERSION"), info.version},
            {QStringLiteral("GEM_HOME"), info.gemHome},
            {QStringLiteral("GEM_PATH"), info.gemPath},
            {QStringLiteral("PATH"), rubySearchPath(processPath, info.binPath)},
            {QStringLiteral("RUBYOPT"), QStringLiteral("-W0")},
            {QStringLiteral("TERM"), QStringLiteral("xterm-256color")},
            {QStringLiteral("FORCE_COLOR"), QStringLiteral("1")},
            {QStringLiteral("IRB_USE_AUTOCOMPLETE"), QStringLiteral("false")},
            {QStringLiteral("DISABLE_SPRING"), QStringLiteral("1")}};
}

// Works on the trimmed name, so blanks around it are not reported; the caller's string is left as
// it was. Rules run from general to specific, and the first broken one supplies the message. None
// means the name passed.
std::optional<QString> validateProjectName(const QString& name) {
    const QString trimmed = text::trimmedBlanks(name);
    if (trimmed.isEmpty())
        return QStringLiteral("Project name cannot be empty");
    if (trimmed.size() < 2)
        return QStringLiteral("Project name must be at least 2 characters");
    static const QRegularExpression pattern(QStringLiteral("^[a-zA-Z][a-zA-Z0-9_-]*$"));
    if (!pattern.match(trimmed).hasMatch())
        return QStringLiteral(
            "Project name can only contain letters, numbers, underscores, and hyphens, and must "
            "start with a letter");
    static const QStringList reserved{QStringLiteral("rails"),       QStringLiteral("app"),
                                      QStringLiteral("application"), QStringLiteral("config"),
                                      QStringLiteral("test"),        QStringLiteral("spec")};
    // Lower-casing first makes "Rails" and "RAILS" as reserved as "rails". Only the whole name
    // counts, so "rails-shop" passes.
    if (reserved.contains(trimmed.toLower()))
        return QLatin1Char('\'') + trimmed + QStringLiteral("' is a reserved name and cannot be used");
    return std::nullopt;
}

// The order matters for the message: a missing folder would also fail the later tests, but is
// reported as missing.
std::optional<QString> validateParentDirectory(const QString& path) {
    if (path.isEmpty())
        return QStringLiteral("Please select a parent directory");
    const QFileInfo info(path);
    if (!info.exists())
        return QStringLiteral("Directory does not exist");
    if (!info.isDir())
        return QStringLiteral("Selected path is not a directory");
    // access() asks the system about the current user's write right; the path must first be
    // encoded to the bytes the file system uses.
    if (::access(QFile::encodeName(path).constData(), W_OK) != 0)
        return QStringLiteral("Directory is not writable");
    return std::nullopt;
}

// Narrower than validateProjectName: it looks at the untrimmed name and tests just for harm to the
// command line or the path, so "app" is accepted here. Any ".." is refused, even inside a name
// such as "a..b". A null character is refused because C strings end there, which would cut the
// name short.
bool isUnsafeProjectName(const QString& name) {
    return name.isEmpty() || name.startsWith(QLatin1Char('-')) || name.contains(QLatin1Char('/')) ||
           name.contains(QLatin1Char('\\')) || name.contains(QStringLiteral("..")) ||
           name == QStringLiteral(".") || name.contains(QChar(0));
}

} // namespace velmora::sites
