#include "app/views/FontDatabaseWarmUp.h"

#include <QFontDatabase>
#include <QStringList>
#include <QtGlobal>

#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
#include <dlfcn.h>
#endif

namespace velmora {

namespace {

// Qt's font list on Linux comes from fontconfig, which the GUI library brings into the process;
// loading its configuration is what a first list read spends nearly all its time on, and it can be
// done before Qt asks. Looked up rather than linked: nothing else here calls fontconfig, and
// without it (another platform) there is nothing to load ahead.
void loadFontConfiguration() {
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
    using Init = int (*)();
    if (const auto init = reinterpret_cast<Init>(dlsym(RTLD_DEFAULT, "FcInit")))
        init();
#endif
}

} // namespace

FontDatabaseWarmUp::ListRead::~ListRead() {
    // Unbounded: the helper is inside Qt's font database, which the application object owns.
    m_warmUp->waitUntilDone();
}

void FontDatabaseWarmUp::ListRead::waitUntilRead(std::chrono::milliseconds limit) const {
    m_warmUp->waitUntilDone(limit);
}

FontDatabaseWarmUp::FontDatabaseWarmUp()
    : m_thread([this] { run(); }) {}

FontDatabaseWarmUp::~FontDatabaseWarmUp() {
    {
        const std::lock_guard lock(m_mutex);
        m_cancelled = !m_listWanted;
    }
    m_changed.notify_all();
    m_thread.join();
}

FontDatabaseWarmUp::ListRead FontDatabaseWarmUp::readFontList() {
    {
        const std::lock_guard lock(m_mutex);
        m_listWanted = true;
    }
    m_changed.notify_all();
    return ListRead(*this);
}

void FontDatabaseWarmUp::run() {
    loadFontConfiguration();
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_listWanted || m_cancelled; });
    if (m_listWanted) {
        lock.unlock();
        (void)QFontDatabase::families();
        lock.lock();
    }
    m_done = true;
    m_changed.notify_all();
}

bool FontDatabaseWarmUp::waitUntilDone(std::optional<std::chrono::milliseconds> limit) {
    std::unique_lock lock(m_mutex);
    const auto done = [this] { return m_done; };
    if (!limit) {
        m_changed.wait(lock, done);
        return true;
    }
    return m_changed.wait_for(lock, *limit, done);
}

} // namespace velmora
