#pragma once

#include <dlfcn.h>

namespace velmora {

// For a library that one feature needs and start-up does not: opened with dlopen when the feature
// is first used, so the loader does not map and relocate it at every start. The library stays open
// for the process's life, and a library that cannot be opened, or lacks a symbol, leaves the
// feature unavailable.

// A library's file name on this system, from its names on Linux and on macOS.
constexpr const char* libraryFileName(const char* linuxName, const char* macName) {
#ifdef __APPLE__
    (void)linuxName;
    return macName;
#else
    (void)macName;
    return linuxName;
#endif
}

// Looks `name` up in `library` into `into` (a function or object pointer); false when it is missing.
template <typename Symbol> bool resolveSymbol(void* library, const char* name, Symbol& into) {
    into = reinterpret_cast<Symbol>(dlsym(library, name));
    return into != nullptr;
}

// The table of a library's symbols, opened and filled by `fill` on the first call; null when the
// library or one of the symbols cannot be found.
template <typename Table>
const Table* libraryOnDemand(const char* fileName, bool (*fill)(void* library, Table&)) {
    static const Table* const loaded = [&]() -> const Table* {
        void* library = dlopen(fileName, RTLD_NOW | RTLD_LOCAL);
        static Table table;
        return library && fill(library, table) ? &table : nullptr;
    }();
    return loaded;
}

} // namespace velmora
