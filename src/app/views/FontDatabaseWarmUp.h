#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

namespace velmora {

// Reads the system's fonts on a helper thread while the main thread makes the application object,
// opens the store and builds the window. The first text the window measures needs Qt's font list,
// and reading it takes longer than everything before that text. Nearly all of that is the font
// configuration (its files parsed, every font folder's cache read), which needs no application
// object: the helper starts on it at once, and goes on to Qt's list once the application object
// exists. The font database guards itself with a lock: a main-thread font lookup that comes first
// waits for the read instead of doing it again.
//
// Create it before the application object; call readFontList() once that exists, keep what it
// returns inside the application object's life (it waits for the list when it goes), and wait on it
// before the first window is built.
class FontDatabaseWarmUp {
public:
    // Waits for the helper to finish its work when it goes: the list read, or not, when it was never
    // asked for.
    class ListRead {
    public:
        explicit ListRead(FontDatabaseWarmUp& warmUp)
            : m_warmUp(&warmUp) {}
        ~ListRead();
        // Before the first text is measured: a lookup that came while the helper still reads the
        // configuration (Qt's lock not taken yet) would read it all again on the main thread. Waits
        // at most `limit`; past it, Qt's own reading goes ahead.
        void waitUntilRead(std::chrono::milliseconds limit) const;
        ListRead(const ListRead&) = delete;
        ListRead& operator=(const ListRead&) = delete;

    private:
        FontDatabaseWarmUp* m_warmUp;
    };

    FontDatabaseWarmUp();
    ~FontDatabaseWarmUp();
    FontDatabaseWarmUp(const FontDatabaseWarmUp&) = delete;
    FontDatabaseWarmUp& operator=(const FontDatabaseWarmUp&) = delete;

    [[nodiscard]] ListRead readFontList();

private:
    void run();
    // False when `limit` passed first.
    bool waitUntilDone(std::optional<std::chrono::milliseconds> limit = std::nullopt);

    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_listWanted = false;
    bool m_cancelled = false;
    bool m_done = false;
    std::thread m_thread;
};

} // namespace velmora
