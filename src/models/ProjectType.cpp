#include "models/ProjectType.h"

namespace velmora {

QString rawValue(ProjectType type) {
    switch (type) {
    case ProjectType::Rails:
        return QStringLiteral("rails");
    case ProjectType::NodeJs:
        return QStringLiteral("nodejs");
    case ProjectType::Mixed:
        return QStringLiteral("mixed");
    case ProjectType::Generic:
        break;
    }
    return QStringLiteral("generic");
}

std::optional<ProjectType> projectTypeFromRaw(const QString& raw) {
    for (ProjectType t : allProjectTypes)
        if (rawValue(t) == raw)
            return t;
    return std::nullopt;
}

QString fileName(ProcfileType type) {
    return type == ProcfileType::ProcfileDev ? QStringLiteral("Procfile.dev") : QStringLiteral("Procfile");
}

} // namespace velmora
