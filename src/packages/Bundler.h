#pragma once

#include "packages/GemList.h"
#include "packages/ToolCommand.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace velmora::packages {

// What a Bundler command needs of the site, copied on the main thread.
struct RubyProject {
    QString projectPath;
    std::optional<QString> binPath; // the Ruby runtime's bin folder
    std::optional<QString> gemHome; // the Ruby runtime's gem home
};

// `current` with the runtime's bin folder in front of PATH and GEM_HOME and GEM_PATH set to the
// runtime's gem home; without one they stay as inherited.
QMap<QString, QString> bundleEnvironment(const RubyProject& project, const QMap<QString, QString>& current);

// True for a name Bundler could know: letters, digits, "_", "-" and ".", not beginning with "-"
// or ".". Anything else never reaches a command line.
bool isValidGemName(const QString& name);

QStringList bundleInstallArguments();
QStringList bundleOutdatedArguments();
// "bundle" "update" "--conservative" "--" name: the name can never be read as an option.
QStringList bundleUpdateArguments(const QString& name);

// The entries of `bundle outdated --parseable`; unusable lines are skipped.
OutdatedGems parseBundleOutdatedOutput(const QString& text);

// Each runs its command to the end on the calling thread; a failure is the text the tab shows
// after its prefix.
Result<void, QString> runBundleInstall(const RubyProject& project, const Cancelled& cancelled = nullptr);
Result<OutdatedGems, QString> runBundleOutdated(const RubyProject& project, const Cancelled& cancelled = nullptr);
Result<void, QString> runBundleUpdate(const RubyProject& project, const QString& name,
                                      const Cancelled& cancelled = nullptr);

} // namespace velmora::packages
