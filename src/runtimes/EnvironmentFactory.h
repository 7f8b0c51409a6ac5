#pragma once

#include "models/RuntimeEnums.h"

#include <QString>

#include <optional>

namespace velmora {
class CommandExecutor;
class RuntimeEnvironment;
} // namespace velmora

namespace velmora::runtimes {

// Small shared operations on runtime environments and projects. None of them fails loudly: every
// failure gives no value.
namespace EnvironmentFactory {

// A new Node.js record with the package manager in its configuration and status pending; the
// caller owns it and inserts it into the store.
RuntimeEnvironment* createNodeEnvironment(const QString& name, const QString& version,
                                          PackageManager packageManager,
                                          const std::optional<QString>& projectPath);

// `<ruby> --version` read by the version parser, in its normal form (3.2.2+p53). Blocks.
std::optional<QString> detectRubyVersion(CommandExecutor& executor, const QString& rubyPath);

// A project's own version files are read by models/ProjectVersionFiles.h.

} // namespace EnvironmentFactory

} // namespace velmora::runtimes
