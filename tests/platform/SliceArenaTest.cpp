#include "platform/SliceArena.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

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

// Slices lie one after another at 64-byte boundaries and never overlap; each stays whole while it
// is held, after the arena has moved on to new regions and let go of them, after the slices around
// it are gone, and while the regions of older slices are used again.
TEST(SliceArena, SlicesStayWholeWhileHeldWhateverHappensAroundThem) {
    std::vector<SliceArena::Slice> slices;
    std::vector<std::size_t> sizes;
    {
        SliceArena arena;
        for (std::size_t i = 0; i < 400; ++i) {
            // The oldest go as the newest come, the way a list that keeps the newest 150 does.
            if (i >= 150) {
                const std::size_t oldest = i - 150;
                EXPECT_TRUE(filledWith(slices[oldest].data, sizes[oldest], char('a' + oldest % 26)))
                    << oldest;
                if (oldest % 10 != 0) // a few stay held to the end
                    slices[oldest] = {};
            }
            const std::size_t size = 1 + (i * 7919) % SliceArena::largestSlice;
            SliceArena::Slice slice = arena.take(size);
            ASSERT_NE(slice.data, nullptr) << i;
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(slice.data) % 64, 0u) << i;
            std::memset(slice.data, char('a' + i % 26), size);
            if (!slices.empty() && slices.back().keeper.owner_before(slice.keeper) == false &&
                slice.keeper.owner_before(slices.back().keeper) == false) // the same region
                EXPECT_GE(slice.data, slices.back().data + sizes.back()) << i;
            slices.push_back(slice);
            sizes.push_back(size);
            if (i % 97 == 96)
                arena.release();
        }
    }
    for (std::size_t i = 0; i < slices.size(); ++i)
        if (i >= 250 && i % 2 == 0)
            slices[i] = {};
    for (std::size_t i = 0; i < slices.size(); ++i)
        if (slices[i].data)
            EXPECT_TRUE(filledWith(slices[i].data, sizes[i], char('a' + i % 26))) << i;
}

TEST(SliceArena, ASliceGivenBackIsTheNextOneAndTooLongASliceIsRefused) {
    SliceArena arena;
    const SliceArena::Slice first = arena.take(100);
    const SliceArena::Slice unused = arena.take(5000);
    arena.giveBack(unused, 5000);
    const SliceArena::Slice next = arena.take(300);
    EXPECT_EQ(next.data, unused.data);
    // Only the newest slice can be given back.
    arena.giveBack(first, 100);
    EXPECT_EQ(arena.take(10).data, next.data + 320);

    EXPECT_EQ(arena.take(0).data, nullptr);
    EXPECT_EQ(arena.take(SliceArena::largestSlice + 1).data, nullptr);
    EXPECT_NE(arena.take(SliceArena::largestSlice).data, nullptr);
}

// Regions whose slices are all gone wait for the next arena, more of them than a few while the
// application runs, and go back to the system once they have waited their time.
TEST(SliceArena, RegionsWhoseSlicesAreAllGoneWaitForTheNextOnesAndThenGoBack) {
    SliceArena::setKeptFor(std::chrono::milliseconds(0));
    ASSERT_TRUE(waitFor([] { return SliceArena::keptRegions() == 0; }));
    SliceArena::setKeptFor(std::chrono::seconds(60));

    std::vector<char*> regions;
    {
        SliceArena arena;
        std::vector<SliceArena::Slice> slices;
        for (int region = 0; region < 10; ++region) {
            for (std::size_t i = 0; i < SliceArena::regionSize / SliceArena::largestSlice; ++i)
                slices.push_back(arena.take(SliceArena::largestSlice));
            regions.push_back(slices.back().data + SliceArena::largestSlice - SliceArena::regionSize);
        }
    }
    EXPECT_EQ(SliceArena::keptRegions(), 10u);

    // The next arena starts in the region that went last, and it is no longer kept.
    SliceArena next;
    SliceArena::Slice slice = next.take(100);
    EXPECT_EQ(slice.data, regions.back());
    EXPECT_EQ(SliceArena::keptRegions(), 9u);
    next.release();
    slice = {};
    EXPECT_EQ(SliceArena::keptRegions(), 10u);

    SliceArena::setKeptFor(std::chrono::milliseconds(50));
    EXPECT_TRUE(waitFor([] { return SliceArena::keptRegions() == 0; }));
    SliceArena::setKeptFor(SliceArena::keptFor);
}

// When no region is left to take, a new one is backed whole as the arena takes it: nothing written
// to it later waits for a page.
TEST(SliceArena, ARegionNewFromTheSystemIsBackedWholeWhenTaken) {
#if defined(__linux__)
    SliceArena::setKeptFor(std::chrono::milliseconds(0));
    ASSERT_TRUE(waitFor([] { return SliceArena::keptRegions() == 0; }));
    SliceArena::setKeptFor(std::chrono::seconds(60));

    SliceArena arena;
    std::vector<SliceArena::Slice> slices;
    slices.push_back(arena.take(SliceArena::largestSlice)); // a region new from the system
    const auto pageSize = std::size_t(::sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> resident(SliceArena::regionSize / pageSize);
    const auto wholeRegionResident = [&](const char* base) {
        return ::mincore(const_cast<char*>(base), SliceArena::regionSize, resident.data()) == 0 &&
               std::all_of(resident.begin(), resident.end(), [](unsigned char page) { return page & 1; });
    };
    // Backed whole as soon as it is taken, so no slice of it needs a look at its pages.
    EXPECT_TRUE(slices.front().mapped);
    EXPECT_TRUE(wholeRegionResident(slices.front().data));
    while (slices.size() < SliceArena::regionSize / SliceArena::largestSlice)
        slices.push_back(arena.take(SliceArena::largestSlice));
    const SliceArena::Slice next = arena.take(100);
    ASSERT_NE(next.data, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(next.data) % SliceArena::regionSize, 0u);
    EXPECT_TRUE(next.mapped);
    EXPECT_TRUE(wholeRegionResident(next.data));
    SliceArena::setKeptFor(SliceArena::keptFor);
#endif
}
