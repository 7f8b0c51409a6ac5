#pragma once

#include <cstddef>
#include <thread>

class QString;

namespace velmora {

// Maps, on a helper thread, the heap memory that the start-up is about to fill, while the main
// thread goes on (creating the application object). Every page a process writes for the first time
// costs a fault, and opening the store and building the first window write a few megabytes of new
// heap; mapped together ahead of them on another core, those pages cost the main thread nothing.
//
// The block is taken from the top of the heap and given back at once, so the allocator hands it
// out again to the next allocations; only pages are mapped, nothing is written. The allocator keeps
// freed memory of that size at the top of its heap from then on, as it does anyway once the process
// has freed a block that large. Where the allocator or the system offers none of this, nothing is
// done. Create it first thing in main; it waits for its thread when it goes.
class StartupHeap {
public:
    explicit StartupHeap(std::size_t bytes);
    ~StartupHeap();
    StartupHeap(const StartupHeap&) = delete;
    StartupHeap& operator=(const StartupHeap&) = delete;

    // The bytes to map for a store file of that size: what building the first window takes beside
    // the records, and about four bytes of heap per byte of the file for the records and their rows.
    static std::size_t bytesFor(std::size_t storeFileBytes);
    static std::size_t bytesForStoreAt(const QString& storePath);

    // Whether this build and system can do it (glibc's allocator on Linux, no sanitizer).
    static bool available();

    // The part of the heap that is being mapped (empty where nothing is done), and a wait for it.
    const void* begin() const { return m_begin; }
    std::size_t size() const { return m_size; }
    void wait();

private:
    void* m_begin = nullptr;
    std::size_t m_size = 0;
    std::thread m_thread;
};

} // namespace velmora
