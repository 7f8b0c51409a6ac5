#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <optional>

namespace velmora {

enum class ProjectType { Rails, NodeJs, Mixed, Generic };

inline constexpr std::array<ProjectType, 4> allProjectTypes{ProjectType::Rails, ProjectType::NodeJs,
                                                            ProjectType::Mixed, ProjectType::Generic};

QString rawValue(ProjectType type);
// Exact, case-sensitive: "Rails" names no type.
std::optional<ProjectType> projectTypeFromRaw(const QString& raw);

// Which of the two Procfiles a site's processes come from.
enum class ProcfileType { Procfile, ProcfileDev };

QString fileName(ProcfileType type); // "Procfile" or "Procfile.dev"

// One process of a site.
struct ProjectProcess {
    QString name;
    QString command;
    bool isWebProcess = false;
    std::optional<int> port;
    std::optional<int32_t> pid;

    friend bool operator==(const ProjectProcess&, const ProjectProcess&) = default;
};

} // namespace velmora
