#include "platform/SliceArena.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <new>
#include <optional>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace velmora {

namespace {

constexpr std::size_t kAlignment = 64;

constexpr std::size_t roundedUp(std::size_t size) {
    return (size + kAlignment - 1) & ~(kAlignment - 1);
}

#if defined(__linux__)
std::size_t pageSize() {
    static const std::size_t size = std::size_t(::sysconf(_SC_PAGESIZE));
    return size;
}

// A region new from the system, aligned to its size, or null.
char* mapRegion() {
    constexpr std::size_t regionSize = SliceArena::regionSize;
    // Twice the size and a page, so that a whole aligned region lies inside; the rest goes back at
    // once.
    const std::size_t length = 2 * regionSize + pageSize();
    void* mapped = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        return nullptr;
    const auto start = reinterpret_cast<std::uintptr_t>(mapped);
    const auto aligned = (start + regionSize - 1) & ~std::uintptr_t(regionSize - 1);
    // A write to a page that is cut away below gives the mapping the structure its pages are found
    // back through, in a small fault. Otherwise the region's first fault makes it, and takes the
    // lock of the whole address space for that; when the lock is not free at once, it holds it for
    // the whole fault, the clearing of a huge page, several milliseconds in a virtual machine, while
    // every mmap, munmap and heap growth of the process waits. The page written is the first or the
    // last of the mapping, which no huge page can cover: where every mapping gets huge pages, one
    // inside would be cleared whole only to go back.
    *reinterpret_cast<volatile char*>(aligned > start ? start : start + length - pageSize()) = 0;
    if (aligned > start)
        ::munmap(mapped, aligned - start);
    if (const std::uintptr_t tail = start + length - (aligned + regionSize); tail > 0)
        ::munmap(reinterpret_cast<void*>(aligned + regionSize), tail);
    auto* base = reinterpret_cast<char*>(aligned);
#if defined(MADV_HUGEPAGE)
    // Where the system does not offer huge pages, the region simply keeps small ones.
    ::madvise(base, regionSize, MADV_HUGEPAGE);
#endif
    return base;
}

// Backs every page of the region, by writing to each: a fault takes only the lock of the region's
// own mapping, while one call that maps it whole (MADV_POPULATE_WRITE) holds the lock of the
// process's address space all along, and each mmap, munmap, mprotect and heap growth of every
// other thread waits for it, several milliseconds for a region new from a virtual machine's host.
// What the region holds is undefined anyway.
void backWhole(char* base) {
    for (std::size_t at = 0; at < SliceArena::regionSize; at += pageSize())
        static_cast<volatile char*>(base)[at] = 0;
}

// The regions of slices that are all gone, kept mapped for the next ones: a region new from the
// system has to be cleared, and in a virtual machine often backed by the host anew, which can take
// longer than filling it. A flood lets go of a region (mostly on the main thread) about as often as
// it needs a new one (on the reading thread), and a process that floods its output once mostly
// does so again soon, when it is restarted or runs its next batch of work. Kept regions go back to
// the system once they have waited `SliceArena::keptFor` without being asked for, on the
// application's event loop. Without one, only a few are kept, with no time limit.
class FreeRegions {
public:
    // A kept region (the newest: the likeliest to be backed still), else none.
    char* take() {
        std::lock_guard lock(m_mutex);
        return m_count > 0 ? m_kept[--m_count].base : nullptr;
    }

    bool keep(char* base) {
        QCoreApplication* app = QCoreApplication::instance();
        std::lock_guard lock(m_mutex);
        // More may be kept already when the application has gone meanwhile.
        if (m_count >= (app ? kMostKept : kKeptWithoutEventLoop))
            return false;
        m_kept[m_count++] = {base, Clock::now()};
        if (app && !m_trimPending)
            scheduleTrim(app, m_keptFor);
        return true;
    }

    std::size_t count() {
        std::lock_guard lock(m_mutex);
        return m_count;
    }


    // Also looks at the kept regions again at once, under the new time.
    void setKeptFor(std::chrono::milliseconds time) {
        std::lock_guard lock(m_mutex);
        m_keptFor = time;
        ++m_generation; // a trim already waiting leaves the work to this one
        m_trimPending = false;
        if (QCoreApplication* app = QCoreApplication::instance(); app && m_count > 0)
            scheduleTrim(app, std::chrono::milliseconds(0));
    }

private:
    using Clock = std::chrono::steady_clock;
    static constexpr std::size_t kMostKept = 32;            // 64 MB
    static constexpr std::size_t kKeptWithoutEventLoop = 4; // 8 MB

    struct Kept {
        char* base = nullptr;
        Clock::time_point since;
    };

    // Called with the lock held. The timer runs on the application's thread, with the application
    // as its context, so that it goes with the application.
    void scheduleTrim(QCoreApplication* app, std::chrono::milliseconds after) {
        m_trimPending = true;
        const std::uint64_t generation = m_generation;
        QMetaObject::invokeMethod(
            app,
            [this, app, after, generation] {
                QTimer::singleShot(std::max(after, std::chrono::milliseconds(1)), app,
                                   [this, app, generation] { trim(app, generation); });
            },
            Qt::QueuedConnection);
    }

    // Gives back the regions that have waited long enough; the rest are looked at again when the
    // oldest of them has.
    void trim(QCoreApplication* app, std::uint64_t generation) {
        char* expired[kMostKept];
        std::size_t expiredCount = 0;
        {
            std::lock_guard lock(m_mutex);
            if (generation != m_generation)
                return;
            m_trimPending = false;
            const Clock::time_point now = Clock::now();
            // Kept in the order they came and taken from the top, so the oldest lie at the bottom.
            while (expiredCount < m_count && m_kept[expiredCount].since + m_keptFor <= now) {
                expired[expiredCount] = m_kept[expiredCount].base;
                ++expiredCount;
            }
            std::move(m_kept + expiredCount, m_kept + m_count, m_kept);
            m_count -= expiredCount;
            std::optional<Clock::time_point> oldest;
            if (m_count > 0)
                oldest = m_kept[0].since;
            if (oldest)
                scheduleTrim(app, std::chrono::ceil<std::chrono::milliseconds>(*oldest + m_keptFor - now));
        }
        for (std::size_t i = 0; i < expiredCount; ++i)
            ::munmap(expired[i], SliceArena::regionSize);
    }

    std::mutex m_mutex;
    Kept m_kept[kMostKept];
    std::size_t m_count = 0;
    std::chrono::milliseconds m_keptFor = SliceArena::keptFor;
    bool m_trimPending = false;
    std::uint64_t m_generation = 0;
};

FreeRegions& freeRegions() {
    static auto* regions = new FreeRegions; // slices may still go after static objects are gone
    return *regions;
}
#endif

} // namespace

struct SliceArena::Region {
    char* base = nullptr;
    bool mapped = false; // every page backed, so a slice needs no look at its pages

    Region() {
#if defined(__linux__)
        base = freeRegions().take();
        if (!base)
            base = mapRegion();
        // A kept region is backed already, and this only writes to pages in memory; a
        // new one is backed here at once rather than page by page as its slices are written.
        if (base)
            backWhole(base);
        mapped = base != nullptr;
#else
        base = static_cast<char*>(::operator new(regionSize, std::align_val_t(kAlignment), std::nothrow));
#endif
    }

    ~Region() {
        if (!base)
            return;
#if defined(__linux__)
        if (freeRegions().keep(base))
            return;
        ::munmap(base, regionSize);
#else
        ::operator delete(base, std::align_val_t(kAlignment));
#endif
    }

    Region(const Region&) = delete;
    Region& operator=(const Region&) = delete;
};

SliceArena::Slice SliceArena::take(std::size_t size) {
    if (size == 0 || size > largestSlice)
        return {};
    const std::size_t rounded = roundedUp(size);
    if (!m_region || m_used + rounded > regionSize) {
        auto region = std::make_shared<Region>();
        if (!region->base) {
            release();
            return {};
        }
        m_region = std::move(region);
        m_used = 0;
    }
    char* data = m_region->base + m_used;
    m_used += rounded;
    // Shares the region's ownership and points at the slice.
    return {data, std::shared_ptr<const void>(m_region, data), m_region->mapped};
}

void SliceArena::giveBack(const Slice& slice, std::size_t size) {
    const std::size_t rounded = roundedUp(size);
    if (m_region && slice.data && slice.data + rounded == m_region->base + m_used)
        m_used -= rounded;
}

void SliceArena::release() {
    m_region.reset();
    m_used = 0;
}

std::size_t SliceArena::keptRegions() {
#if defined(__linux__)
    return freeRegions().count();
#else
    return 0;
#endif
}

void SliceArena::setKeptFor(std::chrono::milliseconds time) {
#if defined(__linux__)
    freeRegions().setKeptFor(time);
#else
    (void)time;
#endif
}

} // namespace velmora
