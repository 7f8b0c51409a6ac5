/*
 * Tracks a record's unsaved changes: both touch() forms report to the context, note which columns
 * changed, then emit the signals.
 */
#include "models/PersistentModel.h"

#include "models/ModelContext.h"

namespace velmora {

void PersistentModel::noteChanged() {
    // Tested before the flag is set, so the context hears only of the first change.
    if (!m_dirty && m_context)
        m_context->noteChanged(this);
    m_dirty = true;
}

void PersistentModel::touch() {
    noteChanged();
    m_allColumnsChanged = true;
    m_changedFields.clear();
    emit changed();
    if (m_context)
        emit m_context->recordChanged(this);
}

void PersistentModel::touch(const void* field) {
    noteChanged();
    if (!m_allColumnsChanged && !m_changedFields.contains(field))
        m_changedFields.append(field);
    emit changed();
    if (m_context)
        emit m_context->recordChanged(this);
}

} // namespace velmora
