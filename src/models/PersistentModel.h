#pragma once

#include <QDateTime>
#include <QObject>
#include <QUuid>

namespace velmora {

class ModelContext;

// The standard upper-case hyphenated text of an id.
inline QString uuidString(const QUuid& id) {
    return id.toString(QUuid::WithoutBraces).toUpper();
}

// The common part of the four stored records: the context that owns it and whether it has unsaved
// changes. Every stored property's setter marks the record changed and emits changed(), so screens
// that show the record refresh.
class PersistentModel : public QObject {
    Q_OBJECT
public:
    ModelContext* context() const { return m_context; }
    bool hasChanges() const { return m_dirty; }
    bool isDeleted() const { return m_deleted; }

signals:
    void changed();

protected:
    explicit PersistentModel(QObject* parent = nullptr)
        : QObject(parent) {}

    void touch();
    template <typename T> bool assign(T& field, const T& value) {
        if (field == value)
            return false;
        field = value;
        touch();
        return true;
    }
    static QDateTime now() { return QDateTime::currentDateTimeUtc(); }

private:
    friend class ModelContext;
    ModelContext* m_context = nullptr;
    bool m_dirty = false;
    bool m_stored = false; // a row exists in the store file
    bool m_deleted = false;
};

} // namespace velmora
