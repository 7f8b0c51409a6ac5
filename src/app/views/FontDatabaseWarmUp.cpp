#include "app/views/FontDatabaseWarmUp.h"

#include <QFontDatabase>

namespace velmora {

FontDatabaseWarmUp::FontDatabaseWarmUp()
    : m_thread([] { (void)QFontDatabase::families(); }) {}

FontDatabaseWarmUp::~FontDatabaseWarmUp() {
    m_thread.join();
}

} // namespace velmora
