# The executable's start-up code lies together. Each function of the optimised build gets a section
# of its own, and the application is linked with lld, which lays the functions named in
# cmake/startup-order.txt (those run from launch to the first painted window and on the way out)
# side by side at the front of its code. The kernel maps an executable's pages in blocks of
# neighbours, so start-up code spread thinly over all of it makes nearly all of it resident; laid
# together, a few hundred kilobytes are. The list is made by scripts/startup-order.sh; a function
# missing from it is only laid elsewhere. VELMORA_STARTUP_LAYOUT=OFF, a Debug build or a machine
# without lld links as before.
include(CheckLinkerFlag)
option(VELMORA_STARTUP_LAYOUT "Lay the application's start-up code together (optimised builds, lld)" ON)
set(velmora_startup_layout OFF)
if(VELMORA_STARTUP_LAYOUT AND CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo|MinSizeRel)$")
  check_linker_flag(CXX "-fuse-ld=lld" VELMORA_HAS_LINKER_lld)
  if(VELMORA_HAS_LINKER_lld)
    set(velmora_startup_layout ON)
    target_compile_options(velmora_common INTERFACE -ffunction-sections)
  endif()
endif()

# velmora_lay_out_startup(<target>) - links the executable with its start-up functions together.
function(velmora_lay_out_startup target)
  if(velmora_startup_layout)
    set(order ${CMAKE_SOURCE_DIR}/cmake/startup-order.txt)
    target_link_options(${target} PRIVATE -fuse-ld=lld -Wl,--symbol-ordering-file=${order}
                        -Wl,--no-warn-symbol-ordering)
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${order})
  endif()
endfunction()
