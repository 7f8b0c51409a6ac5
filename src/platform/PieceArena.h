#pragma once

#include <chrono>
#include <cstddef>
#include <memory>

namespace velmora {

// Memory for the long pieces of one stream of output, taken one after another and let go of in
// about the same order. Pieces are cut from regions of two megabytes, aligned to that size and
// marked for huge pages, so that the system maps a region with one page fault instead of 512. A
// chatty process fills a region in a few dozen reads; writing memory fresh from the system through
// small pages costs several microseconds a page, well over a millisecond per megabyte, in a virtual
// machine. Each piece shares its region: the region is given back once the arena has moved on from
// it and the last of its pieces has gone: it is kept for the next regions, of any arena, and goes
// back to the system when none has asked for it for `keptFor`. Used from one thread at a time; the
// pieces may be let go of on any thread.
class PieceArena {
public:
    static constexpr std::size_t regionSize = std::size_t(2) << 20;
    // Longer pieces are not cut from regions.
    static constexpr std::size_t largestPiece = regionSize / 8;
    // How long a region whose pieces are all gone waits for a next arena, at most 32 of them.
    static constexpr std::chrono::seconds keptFor{10};

    struct Piece {
        char* data = nullptr;               // null when the piece is too long or the system gave no memory
        std::shared_ptr<const void> keeper; // the piece's memory stays while a copy of this lives
    };

    PieceArena() = default;
    // Two arenas filling one region would hand out the same memory.
    PieceArena(const PieceArena&) = delete;
    PieceArena& operator=(const PieceArena&) = delete;
    PieceArena(PieceArena&&) = default;
    PieceArena& operator=(PieceArena&&) = default;

    // `size` bytes at a 64-byte boundary, their contents undefined.
    Piece take(std::size_t size);
    // Hands back the piece taken last (of `size` bytes), unused, for the next one.
    void giveBack(const Piece& piece, std::size_t size);
    // Moves on from the region being filled: it goes as soon as its pieces do.
    void release();

    // Regions whose pieces are all gone, kept for the next ones.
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
