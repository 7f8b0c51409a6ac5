#pragma once

#include <QDateTime>
#include <QObject>
#include <QUuid>
#include <QVarLengthArray>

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

    // Marks the record changed: every stored column, or only the one that holds `field` (the
    // context then writes just the changed columns of a stored row).
    void touch();
    void touch(const void* field);
    template <typename T> bool assign(T& field, const T& value) {
        if (field == value)
            return false;
        field = value;
        touch(&field);
        return true;
    }
    static QDateTime now() { return QDateTime::currentDateTimeUtc(); }

private:
    friend class ModelContext;
    void noteChanged();

    ModelContext* m_context = nullptr;
    bool m_dirty = false;
    bool m_allColumnsChanged = false;
    QList<const void*> m_changedFields; // when not every column changed
    bool m_stored = false;                           // a row exists in the store file
    bool m_deleted = false;
};

} // namespace velmora
