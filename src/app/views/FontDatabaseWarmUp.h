#pragma once

#include <thread>

namespace velmora {

// Reads the system's font list on a helper thread while the main thread opens the store and builds
// the window. The first text the window measures needs that list, and reading it (the font
// configuration and every font folder's cache) takes longer than everything before that text.
// The font database guards itself with a lock: a main-thread font lookup that comes first waits for
// the read instead of doing it again. Create it right after the application object; it waits for
// its thread when it goes.
class FontDatabaseWarmUp {
public:
    FontDatabaseWarmUp();
    ~FontDatabaseWarmUp();
    FontDatabaseWarmUp(const FontDatabaseWarmUp&) = delete;
    FontDatabaseWarmUp& operator=(const FontDatabaseWarmUp&) = delete;

private:
    std::thread m_thread;
};

} // namespace velmora
