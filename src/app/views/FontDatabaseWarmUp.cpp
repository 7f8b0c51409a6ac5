#include "app/views/FontDatabaseWarmUp.h"

#include <QFontDatabase>
#include <QStringList>

namespace velmora {

FontDatabaseWarmUp::FontDatabaseWarmUp()
    : m_thread([] { (void)QFontDatabase::families(); }) {}

FontDatabaseWarmUp::~FontDatabaseWarmUp() {
    m_thread.join();
}

} // namespace velmora
