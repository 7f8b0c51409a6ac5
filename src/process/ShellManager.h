#pragma once

#include "platform/HomePaths.h"
#include "platform/Result.h"
#include "process/ShellScripts.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

namespace velmora {

class CommandExecutor;
struct RuntimeSnapshot;

// An error of the shell integration: a file-system step that failed (with the reason), or one of
// the numbered checks of an activation.
struct ShellError {
    enum class Code {
        FileSystem = 0,
        InvalidRubyEnvironment = 1,
        NotNodeEnvironment = 2,
        InvalidNodeEnvironment = 3
    };
    Code code = Code::FileSystem;
    QString message;

    static QString domain() { return QStringLiteral("ShellManager"); }
    static ShellError of(Code code);
    static ShellError fileSystem(QString message) { return {Code::FileSystem, std::move(message)}; }
};

// Makes the active Ruby and Node.js versions reachable from the user's shells: the generated
// scripts and shims under ~/.velmora, the marked PATH block in the start-up file of the user's
// shell, and the active-environment files. Every call blocks until the scripts it runs have ended,
// so call it off the main thread. A script or block once written is never rewritten.
class ShellManager {
public:
    using Outcome = Result<void, ShellError>;

    // `shellVariable` is the value of SHELL (none when unset).
    ShellManager(HomePaths paths, CommandExecutor& executor, std::optional<QString> shellVariable,
                 shell::Platform platform = shell::currentPlatform());

    shell::SupportedShell detectShell() const;
    QString configFilePath() const; // the start-up file of the detected shell

    Outcome installShimScripts();
    Outcome installNodeShimScripts();
    Outcome addShimsToShellConfig();
    Outcome addNodeShimsToShellConfig();
    Outcome rehashRubyShims();
    void rehashNodeShims();

    Outcome writeActiveEnvironment(const RuntimeSnapshot& environment);
    Outcome writeNodeActiveEnvironment(const RuntimeSnapshot& environment);
    Outcome activateRubyRuntime(const RuntimeSnapshot& environment);
    Outcome activateNodeRuntime(const RuntimeSnapshot& environment);

    // rehashRubyShims() in the form the process manager takes it.
    std::function<Result<void, QString>()> rubyRehasher();

private:
    struct Layout {
        shell::Runtime runtime;
        QString binDir;
        QString shimsDir;
        QString execPath;
        QByteArray execText;
        QString rehashPath;
        QByteArray rehashText;
    };
    Layout layout(shell::Runtime runtime) const;
    Outcome install(const Layout& layout);
    Outcome addBlock(const Layout& layout);
    // The exit status of the script, or none when it could not be run at all.
    std::optional<int> runScript(const QString& path);

    HomePaths m_paths;
    CommandExecutor& m_executor;
    std::optional<QString> m_shellVariable;
    shell::Platform m_platform;
};

} // namespace velmora
