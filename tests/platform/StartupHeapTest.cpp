#include "platform/StartupHeap.h"

#include <QString>

#include <algorithm>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

using namespace velmora;

// Once the helper is done, every page of the part it mapped is in memory, and that part lies in the
// heap, which the allocator serves the next allocations from.
TEST(StartupHeap, MapsAPartOfTheHeapAheadOfItsUse) {
    constexpr std::size_t bytes = std::size_t(4) << 20;
    StartupHeap heap(bytes);
    if (!StartupHeap::available()) {
        EXPECT_EQ(heap.size(), 0u);
        return;
    }
#if defined(__linux__)
    const auto pageSize = std::size_t(::sysconf(_SC_PAGESIZE));
    ASSERT_GE(heap.size(), bytes - 2 * pageSize);
    heap.wait();
    const auto begin = reinterpret_cast<std::uintptr_t>(heap.begin());
    EXPECT_LE(begin + heap.size(), reinterpret_cast<std::uintptr_t>(::sbrk(0)));
    std::vector<unsigned char> resident(heap.size() / pageSize);
    ASSERT_EQ(::mincore(const_cast<void*>(heap.begin()), heap.size(), resident.data()), 0);
    EXPECT_TRUE(std::all_of(resident.begin(), resident.end(), [](unsigned char page) { return page & 1; }));
#endif
}

TEST(StartupHeap, MapsWhatTheWindowAndTheStoreTake) {
    constexpr std::size_t MiB = std::size_t(1) << 20;
    const struct {
        std::size_t storeBytes;
        std::size_t heapBytes;
    } cases[] = {
        {0, MiB},                            // no store yet
        {266'240, MiB + 4 * 266'240},        // a thousand sites
        {std::size_t(1) << 30, 16 * MiB},    // limited
    };
    for (const auto& c : cases)
        EXPECT_EQ(StartupHeap::bytesFor(c.storeBytes), c.heapBytes) << c.storeBytes;
    EXPECT_EQ(StartupHeap::bytesForStoreAt(QStringLiteral("/nonexistent/velmora.store")), MiB);
}
