#pragma once

#include <chrono>
#include <cstddef>
#include <memory>

namespace velmora {

// Memory for the long slices of one stream of output, taken one after another and let go of in
// about the same order. Slices are cut from regions of two megabytes, aligned to that size and
// marked for huge pages, so that the system maps a region with one page fault instead of 512. A
// chatty process fills a region in a few dozen reads; writing memory fresh from the system through
// small pages costs several microseconds a page, well over a millisecond per megabyte, in a virtual
// machine. A region is backed whole when an arena takes it, so a slice written later needs neither
// page faults nor a look at its pages. Each slice shares its region. Once the arena
// has moved on from a region and the last of its slices has gone, the region is kept for the next
// regions, of any arena, and goes back to the system when none has asked for it for `keptFor`. Used
// from one thread at a time; the slices may be let go of on any thread.
class SliceArena {
public:
    static constexpr std::size_t regionSize = std::size_t(2) << 20;
    // Longer slices are not cut from regions.
    static constexpr std::size_t largestSlice = regionSize / 8;
    // How long a region whose slices are all gone waits for a next arena, at most 32 of them.
    static constexpr std::chrono::seconds keptFor{10};

    struct Slice {
        char* data = nullptr;               // null when the slice is too long or the system gave no memory
        std::shared_ptr<const void> keeper; // the slice's memory stays while a copy of this lives
        bool mapped = false;                // its pages are all backed by memory already
    };

    SliceArena() = default;
    // Two arenas filling one region would hand out the same memory.
    SliceArena(const SliceArena&) = delete;
    SliceArena& operator=(const SliceArena&) = delete;
    SliceArena(SliceArena&&) = default;
    SliceArena& operator=(SliceArena&&) = default;

    // `size` bytes at a 64-byte boundary, their contents undefined.
    Slice take(std::size_t size);
    // Hands back the slice taken last (of `size` bytes), unused, for the next one.
    void giveBack(const Slice& slice, std::size_t size);
    // Moves on from the region being filled: it goes as soon as its slices do.
    void release();

    // Regions whose slices are all gone, kept for the next ones.
    static std::size_t keptRegions();
    // Changes how long they wait (`keptFor` otherwise), for tests that cannot wait that long; those
    // kept already are looked at again under the new time.
    static void setKeptFor(std::chrono::milliseconds time);

private:
    struct Region;
    std::shared_ptr<Region> m_region;
    std::size_t m_used = 0;
};

} // namespace velmora
