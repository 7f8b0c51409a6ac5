#pragma once

#include <QString>

namespace velmora {
class ModelContext;
}

namespace velmora::runtimes {
class RuntimeInstallation;
}

namespace velmora::runtimes::views {

// The Ruby version a fresh machine is offered: the catalogue's default, else the newest built-in.
QString defaultRubyVersion(RuntimeInstallation& runtimes);

// Installs the default Ruby version through the installation queue, for a screen that needs a Ruby
// and finds none: the environment record is made (or the one of that version is used again) and
// its installation started unless it is installed or under way. Returns the version.
QString installDefaultRuby(ModelContext& context, RuntimeInstallation& runtimes);

} // namespace velmora::runtimes::views
