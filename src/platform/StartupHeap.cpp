#include "platform/StartupHeap.h"

#include <QFileInfo>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

// A sanitizer brings its own allocator.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VELMORA_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define VELMORA_SANITIZED 1
#endif
#endif

#if defined(__linux__) && defined(__GLIBC__) && !defined(VELMORA_SANITIZED)
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#if defined(MADV_POPULATE_WRITE)
#define VELMORA_STARTUP_HEAP 1
#endif
#endif

namespace velmora {

namespace {

constexpr std::size_t kWindowBytes = std::size_t(1) << 20;
constexpr std::size_t kHeapBytesPerStoreByte = 4;
// The allocator adapts to freed blocks of up to 32 MB; a larger start is not planned for.
constexpr std::size_t kMostBytes = std::size_t(16) << 20;
// Mapped from the low end up, a step at a time, so that the pages the main thread fills first are
// the first ones mapped.
constexpr std::uintptr_t kStep = std::uintptr_t(256) << 10;

} // namespace

bool StartupHeap::available() {
#if defined(VELMORA_STARTUP_HEAP)
    return true;
#else
    return false;
#endif
}

std::size_t StartupHeap::bytesFor(std::size_t storeFileBytes) {
    const std::size_t records = std::min(storeFileBytes, kMostBytes / kHeapBytesPerStoreByte);
    return std::min(kWindowBytes + records * kHeapBytesPerStoreByte, kMostBytes);
}

std::size_t StartupHeap::bytesForStoreAt(const QString& storePath) {
    const QFileInfo store(storePath);
    return bytesFor(store.exists() ? std::size_t(std::max<qint64>(store.size(), 0)) : 0);
}

StartupHeap::StartupHeap(std::size_t bytes) {
#if defined(VELMORA_STARTUP_HEAP)
    if (bytes == 0)
        return;
    const std::uintptr_t pageSize = std::uintptr_t(::sysconf(_SC_PAGESIZE));
    // A block this large is mapped on its own until the process frees one: then the allocator
    // serves blocks up to that size from its heap and keeps twice that free at the top. The probe
    // is that first freed block (volatile, or the compiler drops the pair).
    void* volatile probe = std::malloc(bytes + kStep);
    std::free(probe);
    const std::size_t mappedBefore = ::mallinfo2().hblkhd;
    void* block = std::malloc(bytes);
    if (!block)
        return;
    // Mapped on its own after all (another allocator policy): nothing to prepare in the heap.
    const bool inHeap = ::mallinfo2().hblkhd == mappedBefore;
    const auto begin = (reinterpret_cast<std::uintptr_t>(block) + pageSize - 1) & ~(pageSize - 1);
    const auto end = std::min((reinterpret_cast<std::uintptr_t>(block) + bytes) & ~(pageSize - 1),
                              reinterpret_cast<std::uintptr_t>(::sbrk(0)));
    std::free(block);
    if (!inHeap || end <= begin)
        return;
    m_begin = reinterpret_cast<void*>(begin);
    m_size = end - begin;
    m_thread = std::thread([begin, end] {
        // The memory is the allocator's free top: mapping a page of it changes nothing in it. Should
        // the heap shrink meanwhile, the call fails and the rest is left.
        for (std::uintptr_t at = begin; at < end; at += kStep)
            if (::madvise(reinterpret_cast<void*>(at), std::min(kStep, end - at), MADV_POPULATE_WRITE) != 0)
                break;
    });
#else
    (void)bytes;
#endif
}

StartupHeap::~StartupHeap() {
    wait();
}

void StartupHeap::wait() {
    if (m_thread.joinable())
        m_thread.join();
}

} // namespace velmora
