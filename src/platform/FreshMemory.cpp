#include "platform/FreshMemory.h"

#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace velmora {

bool prepareForWriting(void* data, std::size_t size) {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
    static const std::uintptr_t pageSize = std::uintptr_t(::sysconf(_SC_PAGESIZE));
    constexpr std::size_t kMaxPages = 64;
    const auto begin = (reinterpret_cast<std::uintptr_t>(data) + pageSize - 1) & ~(pageSize - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(data) + size) & ~(pageSize - 1);
    if (end <= begin || (end - begin) / pageSize > kMaxPages)
        return false;
    // Which pages are mapped: in a block that is reused they all are, and nothing else is done.
    unsigned char resident[kMaxPages];
    const std::size_t pages = (end - begin) / pageSize;
    if (::mincore(reinterpret_cast<void*>(begin), end - begin, resident) != 0)
        return false;
    std::size_t first = 0;
    while (first < pages && (resident[first] & 1))
        ++first;
    if (first == pages)
        return false;
    std::size_t last = pages;
    while (resident[last - 1] & 1)
        --last;
    // A failure (an older kernel, no memory right now) leaves the pages to be faulted in as usual.
    return ::madvise(reinterpret_cast<void*>(begin + first * pageSize), (last - first) * pageSize,
                     MADV_POPULATE_WRITE) == 0;
#else
    (void)data;
    (void)size;
    return false;
#endif
}

} // namespace velmora
