#pragma once

#include "models/RuntimeEnums.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>

namespace velmora {

struct RuntimeSnapshot;

// The text the shell integration writes: the four scripts, the marked PATH block of a start-up
// file and the active-environment files. Pure functions, so every byte is tested without a disk.
namespace shell {

// The command executors and rehash scripts under ~/.velmora (Ruby) and ~/.velmora/node (Node.js).
QByteArray rubyExecScript();   // velmora-exec
QByteArray rubyRehashScript(); // velmora-rehash
QByteArray nodeExecScript();   // quenlow-exec
QByteArray nodeRehashScript(); // quenlow-rehash
// The text an earlier release wrote for one of these scripts, which ran basename, dirname, rm and
// ln through the PATH (where a shim of the same name could come first): such a script is replaced.
QByteArray earlierScriptText(const QByteArray& text);

enum class SupportedShell { Bash, Zsh, Fish, Tcsh };
enum class Platform { Linux, MacOS };

QString rawValue(SupportedShell shell); // "bash", "zsh", "fish", "tcsh"
// The login shell from the value of SHELL: its last path component, matched exactly; zsh when it
// is unset, empty or names another shell.
SupportedShell detectShell(const std::optional<QString>& shellVariable);
// The start-up file, relative to the home folder. bash reads ~/.bashrc for the terminals of a
// Linux desktop and ~/.bash_profile for those of macOS.
QString configFileName(SupportedShell shell, Platform platform);
Platform currentPlatform();

enum class Runtime { Ruby, Node };

// The marker text looked for, and the PATH line for the shim folder, quoted for the shell.
QString blockMarker(Runtime runtime);
QString pathLine(SupportedShell shell, const QString& shimsDir);

// The start-up file with the block appended, or nothing when it already holds the marker or the
// PATH line. The block follows an empty line and uses the file's own line ends (CR LF when the
// file has them); there is no line break after its last line.
std::optional<QString> withShimsBlock(const QString& text, Runtime runtime, SupportedShell shell,
                                      const QString& shimsDir);

// A value between double quotes in the shell's double-quote form: ", \, $ and ` get a backslash,
// so sourcing gives the value back exactly.
QString doubleQuoted(const QString& value);

// KEY="value" lines joined by LF, no final line break, each value in the double-quote form: what
// every file that a shell sources is written as.
QByteArray keyValueLines(const QList<QPair<QString, QString>>& pairs);

// The active-environment files: KEY="value" lines joined by LF, no final line break. Nothing when
// the record lacks the paths of its runtime.
std::optional<QByteArray> rubyActiveEnvironment(const RuntimeSnapshot& runtime);
std::optional<QByteArray> nodeActiveEnvironment(const RuntimeSnapshot& runtime);

} // namespace shell
} // namespace velmora
