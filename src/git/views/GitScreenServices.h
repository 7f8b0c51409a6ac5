#pragma once

#include <QString>

#include <chrono>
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

// How long a closing git screen waits for git work still running. The blocks hold no reference to
// the screen (only the runner, which lives as long as the application, and copied values; results
// go through a guard), so a long fetch or status read is left to finish on its own instead of
// holding up the window.
inline constexpr std::chrono::milliseconds kGitWorkBound{1000};

} // namespace velmora::git::views
