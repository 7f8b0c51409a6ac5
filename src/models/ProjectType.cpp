/*
 * Maps both enums to text and back through tables that list the names in enum order, so a new case
 * needs its name at the same position.
 */
#include "models/ProjectType.h"

#include "platform/EnumNames.h"

namespace velmora {

namespace {
constexpr EnumNames<ProjectType, 4> kProjectTypes({u"rails", u"nodejs", u"mixed", u"generic"});
constexpr EnumNames<ProcfileType, 2> kProcfileNames({u"Procfile", u"Procfile.dev"});
} // namespace

QString rawValue(ProjectType type) {
    return kProjectTypes.raw(type);
}
std::optional<ProjectType> projectTypeFromRaw(const QString& raw) {
    return kProjectTypes.parse(raw);
}
QString fileName(ProcfileType type) {
    return kProcfileNames.raw(type);
}

} // namespace velmora
