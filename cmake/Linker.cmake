# Links with the fastest linker at hand: mold (Debian package mold), else lld, else gold, else the
# system's default ld. Every test program links the whole Qt stack and the area libraries, so the
# linker is a good part of a build's last, least parallel minutes. VELMORA_LINKER names one
# ("mold", "lld", "gold", or "default" for the system's ld).
include(CheckLinkerFlag)
set(VELMORA_LINKER "auto" CACHE STRING "The linker: auto, mold, lld, gold or default")
if(VELMORA_LINKER STREQUAL "auto")
  foreach(candidate mold lld gold)
    check_linker_flag(CXX "-fuse-ld=${candidate}" VELMORA_HAS_LINKER_${candidate})
    if(VELMORA_HAS_LINKER_${candidate})
      set(velmora_linker ${candidate})
      break()
    endif()
  endforeach()
elseif(NOT VELMORA_LINKER STREQUAL "default")
  set(velmora_linker ${VELMORA_LINKER})
endif()
if(velmora_linker)
  message(STATUS "Linking with ${velmora_linker}")
  add_link_options(-fuse-ld=${velmora_linker})
endif()
