#pragma once

#include <cstddef>

namespace velmora {

// Asks the system to map the pages of a block that are not yet backed by memory, all in one call,
// before the caller writes the whole block. A freshly allocated large block usually lies in pages
// the allocator took from the system (or gave back) since they were last used, and writing it then
// takes a page fault per page, each far dearer than mapping the pages together, above all in a
// virtual machine. Only the pages wholly inside the block are touched; nothing in it changes. Pages
// already mapped cost one look-up; where the system has no such call this does nothing. True when
// pages were mapped here: the system has just cleared them, so much of the block is in the cache.
bool prepareForWriting(void* data, std::size_t size);

} // namespace velmora
