#include "platform/PieceArena.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

using namespace velmora;

namespace {

// Runs the event loop until `done` or five seconds have passed.
template <typename Done> bool waitFor(Done done) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

bool filledWith(const char* data, std::size_t size, char value) {
    for (std::size_t i = 0; i < size; ++i)
        if (data[i] != value)
            return false;
    return true;
}

} // namespace

// Pieces lie one after another at 64-byte boundaries and never overlap; each stays whole while it
// is held, after the arena has moved on to new regions and let go of them, after the pieces around
// it are gone, and while the regions of older pieces are used again.
TEST(PieceArena, PiecesStayWholeWhileHeldWhateverHappensAroundThem) {
    std::vector<PieceArena::Piece> pieces;
    std::vector<std::size_t> sizes;
    {
        PieceArena arena;
        for (std::size_t i = 0; i < 400; ++i) {
            // The oldest go as the newest come, the way a list that keeps the newest 150 does.
            if (i >= 150) {
                const std::size_t oldest = i - 150;
                EXPECT_TRUE(filledWith(pieces[oldest].data, sizes[oldest], char('a' + oldest % 26)))
                    << oldest;
                if (oldest % 10 != 0) // a few stay held to the end
                    pieces[oldest] = {};
            }
            const std::size_t size = 1 + (i * 7919) % PieceArena::largestPiece;
            PieceArena::Piece piece = arena.take(size);
            ASSERT_NE(piece.data, nullptr) << i;
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(piece.data) % 64, 0u) << i;
            std::memset(piece.data, char('a' + i % 26), size);
            if (!pieces.empty() && pieces.back().keeper.owner_before(piece.keeper) == false &&
                piece.keeper.owner_before(pieces.back().keeper) == false) // the same region
                EXPECT_GE(piece.data, pieces.back().data + sizes.back()) << i;
            pieces.push_back(piece);
            sizes.push_back(size);
            if (i % 97 == 96)
                arena.release();
        }
    }
    for (std::size_t i = 0; i < pieces.size(); ++i)
        if (i >= 250 && i % 2 == 0)
            pieces[i] = {};
    for (std::size_t i = 0; i < pieces.size(); ++i)
        if (pieces[i].data)
            EXPECT_TRUE(filledWith(pieces[i].data, sizes[i], char('a' + i % 26))) << i;
}

TEST(PieceArena, APieceGivenBackIsTheNextOneAndTooLongAPieceIsRefused) {
    PieceArena arena;
    const PieceArena::Piece first = arena.take(100);
    const PieceArena::Piece unused = arena.take(5000);
    arena.giveBack(unused, 5000);
    const PieceArena::Piece next = arena.take(300);
    EXPECT_EQ(next.data, unused.data);
    // Only the newest piece can be given back.
    arena.giveBack(first, 100);
    EXPECT_EQ(arena.take(10).data, next.data + 320);

    EXPECT_EQ(arena.take(0).data, nullptr);
    EXPECT_EQ(arena.take(PieceArena::largestPiece + 1).data, nullptr);
    EXPECT_NE(arena.take(PieceArena::largestPiece).data, nullptr);
}

// Regions whose pieces are all gone wait for the next arena, more of them than a few while the
// application runs, and go back to the system once they have waited their time.
TEST(PieceArena, RegionsWhosePiecesAreAllGoneWaitForTheNextOnesAndThenGoBack) {
    PieceArena::setKeptFor(std::chrono::milliseconds(0));
    ASSERT_TRUE(waitFor([] { return PieceArena::keptRegions() == 0; }));
    PieceArena::setKeptFor(std::chrono::seconds(60));

    std::vector<char*> regions;
    {
        PieceArena arena;
        std::vector<PieceArena::Piece> pieces;
        for (int region = 0; region < 10; ++region) {
            for (std::size_t i = 0; i < PieceArena::regionSize / PieceArena::largestPiece; ++i)
                pieces.push_back(arena.take(PieceArena::largestPiece));
            regions.push_back(pieces.back().data + PieceArena::largestPiece - PieceArena::regionSize);
        }
    }
    EXPECT_EQ(PieceArena::keptRegions(), 10u);

    // The next arena starts in the region that went last, and it is no longer kept.
    PieceArena next;
    PieceArena::Piece piece = next.take(100);
    EXPECT_EQ(piece.data, regions.back());
    EXPECT_EQ(PieceArena::keptRegions(), 9u);
    next.release();
    piece = {};
    EXPECT_EQ(PieceArena::keptRegions(), 10u);

    PieceArena::setKeptFor(std::chrono::milliseconds(50));
    EXPECT_TRUE(waitFor([] { return PieceArena::keptRegions() == 0; }));
    PieceArena::setKeptFor(PieceArena::keptFor);
}
