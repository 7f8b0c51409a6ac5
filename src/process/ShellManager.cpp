/*
 * Puts the Ruby and Node.js scripts on disk, adds their shims folder to the shell's start-up file
 * and records which environment is active. Both runtimes share the same steps: layout() picks
 * folders and script texts, install() writes the scripts and runs the rehash one, and addBlock()
 * edits the start-up file after install(). An activation does this first, then writes the
 * active-environment file and runs the rehash script again, because that script reads the file. A
 * failed file step ends the sequence with its error and leaves the earlier steps in place, while a
 * failed script run does not stop it.
 */
#include "process/ShellManager.h"

#include "platform/AtomicFile.h"
#include "platform/CommandExecutor.h"
#include "platform/SystemLog.h"
#include "process/ProcessLaunch.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace velmora {

namespace {

using Outcome = ShellManager::Outcome;

// mkpath() also creates missing parents and succeeds when the folder is already there, so callers
// need no check of their own.
Outcome makeFolder(const QString& path) {
    if (QDir().mkpath(path))
        return {};
    return Outcome::failure(ShellError::fileSystem(QStringLiteral("Could not create the folder ") + path));
}

// Wraps the plain error text in a FileSystem error, so that callers can return the outcome
// unchanged.
Outcome writeFile(const QString& path, const QByteArray& contents,
                  std::optional<QFileDevice::Permissions> permissions = std::nullopt) {
    if (auto written = writeFileAtomically(path, contents, permissions); !written)
        return Outcome::failure(ShellError::fileSystem(written.error()));
    return {};
}

// The scripts are started by their path, so they need the execute bits; only the owner may write
// them.
constexpr QFileDevice::Permissions kExecutable =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup |
    QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther; // 0755

} // namespace

// Supplies the fixed texts of the numbered checks. FileSystem has none, since its reason is known
// only where the step failed: use fileSystem() for it, as of() would give an empty message.
ShellError ShellError::of(Code code) {
    switch (code) {
    case Code::InvalidRubyEnvironment:
        return {code, QStringLiteral("Invalid Ruby environment")};
    case Code::NotNodeEnvironment:
        return {code, QStringLiteral("Not a Node.js environment")};
    case Code::InvalidNodeEnvironment:
        return {code, QStringLiteral("Invalid Node.js environment")};
    case Code::FileSystem:
        break;
    }
    return {code, QString()};
}

// The executor is kept by reference, so it must outlive this object. The shell variable is copied
// in once, and a later change of SHELL goes unnoticed.
ShellManager::ShellManager(HomePaths paths, CommandExecutor& executor, std::optional<QString> shellVariable,
                           shell::Platform platform)
    : m_paths(std::move(paths))
    , m_executor(executor)
    , m_shellVariable(std::move(shellVariable))
    , m_platform(platform) {}

shell::SupportedShell ShellManager::detectShell() const {
    return shell::detectShell(m_shellVariable);
}

// The disk is checked on each call, so the answer for tcsh changes once ~/.tcshrc appears.
// ~/.cshrc is returned even when it is missing too; addBlock() then creates it.
QString ShellManager::configFilePath() const {
    const shell::SupportedShell shell = detectShell();
    const QString named = m_paths.home() + QLatin1Char('/') + shell::configFileName(shell, m_platform);
    // tcsh reads ~/.tcshrc when there is one and ~/.cshrc only when there is not: creating
    // ~/.tcshrc would silently end the user's ~/.cshrc. The block goes where tcsh looks.
    if (shell == shell::SupportedShell::Tcsh && !QFileInfo::exists(named))
        return m_paths.home() + QStringLiteral("/.cshrc");
    return named;
}

// The script texts spell out these locations themselves, such as $HOME/.velmora/bin/velmora-exec,
// so a folder or file name changed here must change there as well.
ShellManager::Layout ShellManager::layout(shell::Runtime runtime) const {
    if (runtime == shell::Runtime::Ruby)
        return Layout{runtime,
                      m_paths.binDir(),
                      m_paths.shimsDir(),
                      m_paths.binDir() + QStringLiteral("/velmora-exec"),
                      shell::rubyExecScript(),
                      m_paths.binDir() + QStringLiteral("/velmora-rehash"),
                      shell::rubyRehashScript()};
    const QString node = m_paths.nodeRoot();
    return Layout{runtime,
                  node + QStringLiteral("/bin"),
                  node + QStringLiteral("/shims"),
                  node + QStringLiteral("/bin/quenlow-exec"),
                  shell::nodeExecScript(),
                  node + QStringLiteral("/bin/quenlow-rehash"),
                  shell::nodeRehashScript()};
}

// Runs the script without arguments and waits for it. A script that exits with 3 gives 3; one that
// could not be run gives no value, after a warning with the reason. The caller decides what a
// non-zero status means.
std::optional<int> ShellManager::runScript(const QString& path) {
    ExecutionConfig config;
    config.logOutput = false;
    config.logPrefix = QStringLiteral("ShellManager");
    config.timeout = 120;
    const auto outcome = m_executor.execute({path}, config);
    if (outcome.ok())
        return 0;
    if (outcome.error().kind == ExecutionError::Kind::CommandFailed)
        return outcome.error().exitCode;
    SystemLog::log(QStringLiteral("Warning: could not run ") + path + QStringLiteral(": ") +
                   outcome.error().message());
    return std::nullopt;
}

namespace {
// Compares the whole file with the earlier wording of `text`, so a script the user has edited by
// even one byte does not match and is kept. The size is checked first to avoid reading a large
// file into memory. A file that cannot be opened counts as no match.
bool isEarlierScript(const QString& path, const QByteArray& text) {
    QFile file(path);
    return file.size() < 64 * 1024 && file.open(QIODevice::ReadOnly) &&
           file.readAll() == shell::earlierScriptText(text);
}
} // namespace

// Can be repeated: folders and scripts already in place are kept, and only the rehash runs again.
// The folders come first because the scripts are written into one and the shims are linked into
// the other.
Outcome ShellManager::install(const Layout& l) {
    for (const QString& folder : {l.shimsDir, l.binDir})
        if (auto made = makeFolder(folder); !made)
            return made;
    // An existing script stays as it is, whatever it holds, unless it is an earlier release's own.
    for (const auto& [path, text] :
         {std::pair{l.execPath, l.execText}, std::pair{l.rehashPath, l.rehashText}})
        if (!QFileInfo::exists(path) || isEarlierScript(path, text))
            if (auto written = writeFile(path, text, kExecutable); !written)
                return written;
    // Runs only after both scripts are in place, since the shims it makes point to the exec
    // script. Its status is dropped: an installation counts as done even when the rehash fails.
    runScript(l.rehashPath);
    return {};
}

Outcome ShellManager::installShimScripts() {
    return install(layout(shell::Runtime::Ruby));
}

Outcome ShellManager::installNodeShimScripts() {
    return install(layout(shell::Runtime::Node));
}

// Installs before touching the start-up file, so a failed installation leaves that file as it was.
// The file is then read whole, and written back only if the block has to go in.
Outcome ShellManager::addBlock(const Layout& l) {
    const QString path = configFilePath();
    if (auto installed = install(l); !installed)
        return installed;
    // A missing start-up file is created empty, so that the read below works the same way in both
    // cases.
    if (!QFileInfo::exists(path))
        if (auto created = writeFile(path, QByteArray()); !created)
            return created;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Outcome::failure(ShellError::fileSystem(QStringLiteral("Could not read ") + path +
                                                       QStringLiteral(": ") + file.errorString()));
    // Keeps a leading byte order mark as a character of the text, so that toUtf8() writes it back;
    // by default the decoder would drop it.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    const QString text = decoder(file.readAll());
    // Decoding replaces invalid bytes, and writing the result back would lose the user's
    // originals, so such a file is refused untouched.
    if (decoder.hasError())
        return Outcome::failure(ShellError::fileSystem(path + QStringLiteral(" is not UTF-8 text")));
    // No value means there is nothing to write, which counts as success.
    const auto updated = shell::withShimsBlock(text, l.runtime, detectShell(), l.shimsDir);
    if (!updated)
        return {};
    if (auto written = writeFile(path, updated->toUtf8()); !written)
        return written;
    SystemLog::log((l.runtime == shell::Runtime::Ruby
                        ? QStringLiteral("Added Velmora.app shims to PATH in ")
                        : QStringLiteral("Added Velmora.app Node.js shims to PATH in ")) +
                   path);
    return {};
}

Outcome ShellManager::addShimsToShellConfig() {
    return addBlock(layout(shell::Runtime::Ruby));
}

Outcome ShellManager::addNodeShimsToShellConfig() {
    return addBlock(layout(shell::Runtime::Node));
}

// Fails only when the scripts were missing and could not be installed. install() runs the rehash
// itself, so that branch returns at once. Otherwise a bad status is just logged, with -1 standing
// for a script that could not be run.
Outcome ShellManager::rehashRubyShims() {
    const Layout l = layout(shell::Runtime::Ruby);
    if (!QFileInfo::exists(l.rehashPath))
        return install(l);
    const auto status = runScript(l.rehashPath);
    if (status == 0)
        SystemLog::log(QStringLiteral("Successfully rehashed Ruby shims"));
    else
        SystemLog::log(QStringLiteral("Warning: Rehash completed with status ") +
                       QString::number(status.value_or(-1)));
    return {};
}

// Unlike the Ruby version, this installs nothing when the script is missing, and it reports to the
// log alone.
void ShellManager::rehashNodeShims() {
    const Layout l = layout(shell::Runtime::Node);
    if (!QFileInfo::exists(l.rehashPath)) {
        SystemLog::log(QStringLiteral("Node.js shim setup delegated to RuntimeEnvironmentManager"));
        return;
    }
    const auto status = runScript(l.rehashPath);
    if (status == 0)
        SystemLog::log(QStringLiteral("Successfully rehashed Node.js shims"));
    else
        SystemLog::log(QStringLiteral("Warning: Node.js rehash completed with status ") +
                       QString::number(status.value_or(-1)));
}

// An environment that gives no text is refused before the write, so the previous
// active-environment file stays in force.
Outcome ShellManager::writeActiveEnvironment(const RuntimeSnapshot& environment) {
    const Layout l = layout(shell::Runtime::Ruby);
    if (auto made = makeFolder(m_paths.configDir()); !made)
        return made;
    const auto text = shell::rubyActiveEnvironment(environment);
    if (!text)
        return Outcome::failure(ShellError::of(ShellError::Code::InvalidRubyEnvironment));
    if (auto written = writeFile(m_paths.configDir() + QStringLiteral("/active-environment"), *text);
        !written)
        return written;
    // The rehash must follow the write, because the script reads the file to find the commands
    // that need shims. Before an installation there is no script, and only the file is written.
    if (QFileInfo::exists(l.rehashPath))
        runScript(l.rehashPath);
    SystemLog::log(QStringLiteral("Set active environment to: ") + environment.name);
    return {};
}

// Same order as for Ruby, with the file in the Node.js tree, where quenlow-exec and quenlow-rehash
// look for it.
Outcome ShellManager::writeNodeActiveEnvironment(const RuntimeSnapshot& environment) {
    const Layout l = layout(shell::Runtime::Node);
    const QString configDir = m_paths.nodeRoot() + QStringLiteral("/config");
    if (auto made = makeFolder(configDir); !made)
        return made;
    const auto text = shell::nodeActiveEnvironment(environment);
    if (!text)
        return Outcome::failure(ShellError::of(ShellError::Code::InvalidNodeEnvironment));
    if (auto written = writeFile(configDir + QStringLiteral("/active-environment"), *text); !written)
        return written;
    if (QFileInfo::exists(l.rehashPath))
        runScript(l.rehashPath);
    SystemLog::log(QStringLiteral("Set active Node.js environment to: ") + environment.name);
    return {};
}

// The first step may rehash against the previously active environment; the later ones bring the
// shims up to date with the new one. An environment refused in the second step leaves the PATH
// block already in place.
Outcome ShellManager::activateRubyRuntime(const RuntimeSnapshot& environment) {
    if (auto step = addShimsToShellConfig(); !step)
        return step;
    if (auto step = writeActiveEnvironment(environment); !step)
        return step;
    if (auto step = rehashRubyShims(); !step)
        return step;
    SystemLog::log(QStringLiteral("Activated Ruby environment: ") + environment.name);
    return {};
}

// The type is checked before anything else, so an environment of another runtime changes nothing
// on disk. The rehash comes from writeNodeActiveEnvironment(), after the new file is written.
Outcome ShellManager::activateNodeRuntime(const RuntimeSnapshot& environment) {
    if (environment.runtimeType != RuntimeType::NodeJs)
        return Outcome::failure(ShellError::of(ShellError::Code::NotNodeEnvironment));
    if (auto step = addNodeShimsToShellConfig(); !step)
        return step;
    if (auto step = writeNodeActiveEnvironment(environment); !step)
        return step;
    SystemLog::log(QStringLiteral("Activated Node.js environment: ") + environment.name);
    return {};
}

// The returned function holds a pointer to this manager and must not be called after the manager
// is gone. Only the message of an error is passed on, not its code.
std::function<Result<void, QString>()> ShellManager::rubyRehasher() {
    return [this]() -> Result<void, QString> {
        if (auto rehashed = rehashRubyShims(); !rehashed)
            return Result<void, QString>::failure(rehashed.error().message);
        return {};
    };
}

} // namespace velmora
