#include "platform/PieceArena.h"

#include <cstdint>
#include <mutex>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace velmora {

namespace {

constexpr std::size_t kAlignment = 64;

constexpr std::size_t roundedUp(std::size_t size) {
    return (size + kAlignment - 1) & ~(kAlignment - 1);
}

#if defined(__linux__)
// The regions of pieces that are all gone, kept mapped for the next ones. A flood lets go of a
// region (mostly on the main thread) about as often as it needs a new one (on the reading thread),
// and a region new from the system has to be cleared, and in a virtual machine often backed by the
// host anew. Keeping a few here spares that while a flood goes on, for at most 8 MB kept after it.
class FreeRegions {
public:
    char* take() {
        std::lock_guard lock(m_mutex);
        if (m_count == 0)
            return nullptr;
        return m_regions[--m_count];
    }
    bool keep(char* base) {
        std::lock_guard lock(m_mutex);
        if (m_count == kKept)
            return false;
        m_regions[m_count++] = base;
        return true;
    }

private:
    static constexpr std::size_t kKept = 4;
    std::mutex m_mutex;
    char* m_regions[kKept] = {};
    std::size_t m_count = 0;
};

FreeRegions& freeRegions() {
    static auto* regions = new FreeRegions; // pieces may still go after static objects are gone
    return *regions;
}
#endif

} // namespace

struct PieceArena::Region {
    char* base = nullptr;

    Region() {
#if defined(__linux__)
        base = freeRegions().take();
        if (base)
            return;
        // Twice the size, so that a whole aligned region lies inside; the rest goes back at once.
        void* mapped =
            ::mmap(nullptr, 2 * regionSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED)
            return;
        const auto start = reinterpret_cast<std::uintptr_t>(mapped);
        const auto aligned = (start + regionSize - 1) & ~std::uintptr_t(regionSize - 1);
        if (aligned > start)
            ::munmap(mapped, aligned - start);
        if (const std::uintptr_t tail = start + 2 * regionSize - (aligned + regionSize); tail > 0)
            ::munmap(reinterpret_cast<void*>(aligned + regionSize), tail);
        base = reinterpret_cast<char*>(aligned);
#if defined(MADV_HUGEPAGE)
        // Where the system does not offer huge pages, the region simply keeps small ones.
        ::madvise(base, regionSize, MADV_HUGEPAGE);
#endif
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

PieceArena::Piece PieceArena::take(std::size_t size) {
    if (size == 0 || size > largestPiece)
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
    // Shares the region's ownership and points at the piece.
    return {data, std::shared_ptr<const void>(m_region, data)};
}

void PieceArena::giveBack(const Piece& piece, std::size_t size) {
    const std::size_t rounded = roundedUp(size);
    if (m_region && piece.data && piece.data + rounded == m_region->base + m_used)
        m_used -= rounded;
}

void PieceArena::release() {
    m_region.reset();
    m_used = 0;
}

} // namespace velmora
