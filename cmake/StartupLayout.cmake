# The executable's start-up code and data lie together. Each function and each variable of the
# optimised build gets a section of its own, and the application is linked with lld, which lays the
# functions and read-only data named in cmake/startup-order.txt (those used from launch to the first
# painted window and on the way out) side by side at the front of their segments. The kernel maps
# an executable's pages in blocks of neighbours, so start-up code spread thinly over all of it makes
# nearly all of it resident; laid together, a few hundred kilobytes are. The list is made by
# scripts/startup-order.sh; a function missing from it is only laid elsewhere. With lld 15 or later
# (Debian package lld-16) the relative relocations are packed as well (DT_RELR, glibc 2.36), which
# the loader reads in a fraction of the pages. VELMORA_STARTUP_LAYOUT=OFF, a Debug build or a
# machine without lld links as before.
include(CheckLinkerFlag)
option(VELMORA_STARTUP_LAYOUT "Lay the application's start-up code together (optimised builds, lld)" ON)
set(velmora_startup_layout OFF)
if(VELMORA_STARTUP_LAYOUT AND CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo|MinSizeRel)$")
  check_linker_flag(CXX "-fuse-ld=lld" VELMORA_HAS_LINKER_lld)
  if(VELMORA_HAS_LINKER_lld)
    set(velmora_startup_layout ON)
    target_compile_options(velmora_common INTERFACE -ffunction-sections -fdata-sections)
  endif()
  # GCC takes ld.lld from a -B folder first: a newer lld that packs relative relocations.
  find_path(VELMORA_LLD_RELR_DIR ld.lld PATHS /usr/lib/llvm-16/bin /usr/lib/llvm-15/bin NO_DEFAULT_PATH)
  if(VELMORA_LLD_RELR_DIR)
    check_linker_flag(CXX "-fuse-ld=lld;-B${VELMORA_LLD_RELR_DIR}/;-Wl,-z,pack-relative-relocs;-Wl,--fatal-warnings"
                      VELMORA_HAS_LLD_RELR)
  endif()
endif()

# velmora_lay_out_startup(<target>) - links the executable with its start-up functions together.
function(velmora_lay_out_startup target)
  if(NOT velmora_startup_layout)
    return()
  endif()
  set(order ${CMAKE_SOURCE_DIR}/cmake/startup-order.txt)
  target_link_options(${target} PRIVATE -fuse-ld=lld -Wl,--symbol-ordering-file=${order}
                      -Wl,--no-warn-symbol-ordering)
  if(VELMORA_HAS_LLD_RELR)
    target_link_options(${target} PRIVATE -B${VELMORA_LLD_RELR_DIR}/ -Wl,-z,pack-relative-relocs)
  endif()
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${order})
endfunction()
