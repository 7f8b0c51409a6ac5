#pragma once

#include "process/ProcessLaunch.h"

namespace velmora::test {

// Runtime values with made-up folders, for the pure functions that build text from them.
inline RuntimeSnapshot rubySnapshot(const QString& name = QStringLiteral("Ruby 3.3")) {
    RuntimeSnapshot r;
    r.name = name;
    r.version = QStringLiteral("3.3.0");
    r.runtimeType = RuntimeType::Ruby;
    r.binPath = QStringLiteral("/R/versions/ruby/3.3.0/bin");
    r.gemHome = QStringLiteral("/R/versions/ruby/3.3.0/gems/default");
    return r;
}

inline RuntimeSnapshot nodeSnapshot() {
    RuntimeSnapshot r;
    r.name = QStringLiteral("Node 20");
    r.version = QStringLiteral("20.1.0");
    r.runtimeType = RuntimeType::NodeJs;
    r.nodeBinPath = QStringLiteral("/N/bin");
    r.nodeModulesPath = QStringLiteral("/N/lib/node_modules");
    return r;
}

} // namespace velmora::test
