# Flags and Qt hygiene shared by every Velmora target.
option(VELMORA_UNITY_BUILD "Compile each library's sources in batches" ON)
# OFF compiles every hand-written vector path out, so that the plain fallbacks are built and tested.
option(VELMORA_SIMD "Use the hand-written SIMD paths (schema scanning, mail scanning)" ON)
add_library(velmora_common INTERFACE)
target_compile_features(velmora_common INTERFACE cxx_std_20)
target_compile_options(velmora_common INTERFACE -Wall -Wextra -Wpedantic)
target_compile_definitions(velmora_common INTERFACE
  QT_NO_CAST_FROM_ASCII
  QT_NO_CAST_TO_ASCII
  QT_NO_CONTEXTLESS_CONNECT
  QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
  QT_USE_QSTRINGBUILDER)
target_include_directories(velmora_common INTERFACE ${CMAKE_SOURCE_DIR}/src)
if(NOT VELMORA_SIMD)
  target_compile_definitions(velmora_common INTERFACE VELMORA_NO_SIMD)
endif()

# velmora_add_library(<name> SOURCES ... LIBS ...) - an area's library. A library whose name ends in
# _views holds screens; every other one is a logic library: it may not link Qt Widgets, and a
# Widgets header included by its sources fails the build (a directory searched before Qt's own
# holds a qtwidgetsglobal.h that is an #error, and every Widgets header includes that one first).
function(velmora_add_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_link_libraries(${name} PUBLIC velmora_common ${ARG_LIBS})
  # An area's sources compile a dozen at a time: the Qt headers and templates they share are parsed
  # and instantiated once per batch instead of once per file, which halves the compile time.
  # Names private to one source file therefore have to stay distinct within its library.
  set_target_properties(${name} PROPERTIES UNITY_BUILD ${VELMORA_UNITY_BUILD} UNITY_BUILD_BATCH_SIZE 12)
  if(name MATCHES "_views$" AND "Qt6::Widgets" IN_LIST ARG_LIBS)
    velmora_use_pch(${name} widgets)
  else()
    velmora_use_pch(${name} core)
  endif()
  if(NOT name MATCHES "_views$")
    velmora_forbid_widgets(${name})
    if("Qt6::Widgets" IN_LIST ARG_LIBS)
      message(FATAL_ERROR "${name} is a logic library and may not link Qt6::Widgets")
    endif()
  endif()
endfunction()

function(velmora_forbid_widgets target)
  target_include_directories(${target} BEFORE PRIVATE ${CMAKE_SOURCE_DIR}/cmake/no-widgets)
endfunction()

# velmora_add_test(<name> SOURCES ... LIBS ...) - a GoogleTest binary run through CTest.
# velmora_add_gui_test(...) - the same for tests that build widgets (a QApplication, offscreen).
# VELMORA_TEST_PROGRAMS (tests/CMakeLists.txt), when not empty, names the programs that are built and
# run; the others stay defined (so an area's CMakeLists can still add to them) but are left out.
function(velmora_add_test_with_main name main)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  if(VELMORA_TEST_PROGRAMS AND NOT name IN_LIST VELMORA_TEST_PROGRAMS)
    add_executable(${name} EXCLUDE_FROM_ALL ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${main} ${ARG_LIBS})
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${main} ${ARG_LIBS})
  if(main STREQUAL "velmora_test_gui_support")
    velmora_use_pch(${name} gui_test)
  else()
    velmora_use_pch(${name} test)
  endif()
  set_property(GLOBAL APPEND PROPERTY VELMORA_TEST_TARGETS ${name})
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;VELMORA_TEST_FIXTURES=${CMAKE_SOURCE_DIR}/tests/fixtures")
endfunction()

function(velmora_add_test name)
  velmora_add_test_with_main(${name} velmora_test_support ${ARGN})
endfunction()

function(velmora_add_gui_test name)
  velmora_add_test_with_main(${name} velmora_test_gui_support ${ARGN})
endfunction()

include(${CMAKE_CURRENT_LIST_DIR}/Precompiled.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/Linker.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/StartupLayout.cmake)
