#pragma once

#include <QString>

#include <functional>

namespace velmora::sites {
class GitCommandRunner;
}

namespace velmora::git::views {

// What the repository screens use: the one git runner and the file manager.
struct GitScreenServices {
    const sites::GitCommandRunner& git;
    // Opens the file manager on a folder ("View in Finder").
    std::function<void(const QString& folder)> showFolder;
};

} // namespace velmora::git::views
