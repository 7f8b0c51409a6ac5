#pragma once

#include "models/PersistentModel.h"

#include <QString>

namespace velmora {

// A named, coloured group of sites. Sites refer to it by the upper-case text of its id.
class Organization : public PersistentModel {
    Q_OBJECT
public:
    Organization(const QString& name, const QString& color, QObject* parent = nullptr);

    QUuid id() const { return m_id; }
    // The standard upper-case hyphenated text of the id, as sites store it.
    QString uuidString() const;
    QString name() const { return m_name; }
    void setName(const QString& v) { assign(m_name, v); }
    QString color() const { return m_color; }
    void setColor(const QString& v) { assign(m_color, v); }
    bool isExpanded() const { return m_isExpanded; }
    void setIsExpanded(bool v) { assign(m_isExpanded, v); }
    QDateTime createdAt() const { return m_createdAt; }
    void setCreatedAt(const QDateTime& v) { assign(m_createdAt, v); }
    QDateTime updatedAt() const { return m_updatedAt; }
    void setUpdatedAt(const QDateTime& v) { assign(m_updatedAt, v); }

private:
    friend class ModelContext;
    friend struct StoreSchema;
    Organization() = default;

    QUuid m_id;
    QString m_name;
    QString m_color;
    bool m_isExpanded = true;
    QDateTime m_createdAt;
    QDateTime m_updatedAt;
};

} // namespace velmora
