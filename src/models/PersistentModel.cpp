#include "models/PersistentModel.h"

namespace velmora {

void PersistentModel::touch() {
    m_dirty = true;
    emit changed();
}

} // namespace velmora
