/*
 * Gives a new organization its random id and starting values.
 */
#include "models/Organization.h"

namespace velmora {

// m_updatedAt copies m_createdAt, so m_createdAt must stay declared first.
Organization::Organization(const QString& name, const QString& color, QObject* parent)
    : PersistentModel(parent)
    , m_id(QUuid::createUuid())
    , m_name(name)
    , m_color(color)
    , m_createdAt(now())
    , m_updatedAt(m_createdAt) {}

// Without the qualifier the call would find this member, which takes no argument.
QString Organization::uuidString() const {
    return velmora::uuidString(m_id);
}

} // namespace velmora
