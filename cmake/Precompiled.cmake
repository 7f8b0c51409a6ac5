# Precompiled headers: the Qt, standard library and GoogleTest headers nearly every source includes
# are parsed once per kind of target instead of once per source. Each kind has one small owner target
# that builds the header; the targets of that kind reuse it (REUSE_FROM), so their compile flags
# must match the owner's - which they do, as the owners link the same libraries. (The test owners
# leave Qt Test out: it defines the test's own folder, which differs from program to program.)
#   core     - logic libraries: Qt Core and the standard library, never a Widgets header
#   widgets  - the _views libraries: core plus the common Qt Widgets headers
#   test     - test programs of logic libraries: core plus GoogleTest
#   gui_test - test programs that build widgets: widgets plus GoogleTest
# VELMORA_PCH=OFF builds without them (for instance to check that every source includes what it
# uses). GCC falls back to reading the header itself, with an "invalid-pch" warning, where a
# target's flags differ from the owner's.
set(VELMORA_TEST_OPT_FLAGS "" CACHE STRING "Extra compile flags of the test programs (after the build type's own)")
option(VELMORA_PCH "Precompile the common Qt, standard library and GoogleTest headers" ON)

set(VELMORA_PCH_CORE_HEADERS
  <algorithm> <array> <atomic> <chrono> <functional> <memory> <mutex> <optional> <utility> <vector>
  <QByteArray> <QDateTime> <QDir> <QFile> <QFileInfo> <QHash> <QJsonArray> <QJsonDocument>
  <QJsonObject> <QList> <QMap> <QObject> <QPointer> <QRegularExpression> <QSet> <QString>
  <QStringList> <QTimer> <QUrl> <QUuid> <QVariant>)
set(VELMORA_PCH_WIDGETS_HEADERS
  <QApplication> <QColor> <QComboBox> <QDialog> <QFrame> <QGridLayout> <QHBoxLayout> <QLabel>
  <QLineEdit> <QListView> <QMenu> <QPainter> <QPushButton> <QScrollArea> <QStackedWidget>
  <QStyledItemDelegate> <QToolButton> <QVBoxLayout> <QWidget>)
set(VELMORA_PCH_TEST_HEADERS <gtest/gtest.h>)

# The owner target of one kind, made on first use.
function(velmora_pch_owner kind out)
  set(owner velmora_pch_${kind})
  set(${out} ${owner} PARENT_SCOPE)
  if(TARGET ${owner})
    return()
  endif()
  add_library(${owner} STATIC EXCLUDE_FROM_ALL ${CMAKE_SOURCE_DIR}/cmake/pch/PchHost.cpp)
  set_target_properties(${owner} PROPERTIES AUTOMOC OFF)
  set(headers ${VELMORA_PCH_CORE_HEADERS})
  if(kind STREQUAL "core")
    target_link_libraries(${owner} PRIVATE velmora_common Qt6::Core)
    velmora_forbid_widgets(${owner})
  elseif(kind STREQUAL "widgets")
    target_link_libraries(${owner} PRIVATE velmora_common Qt6::Widgets)
    list(APPEND headers ${VELMORA_PCH_WIDGETS_HEADERS})
  elseif(kind STREQUAL "test")
    target_link_libraries(${owner} PRIVATE velmora_common Qt6::Core GTest::gtest)
    list(APPEND headers ${VELMORA_PCH_TEST_HEADERS})
  elseif(kind STREQUAL "gui_test")
    target_link_libraries(${owner} PRIVATE velmora_common Qt6::Widgets GTest::gtest)
    list(APPEND headers ${VELMORA_PCH_WIDGETS_HEADERS} ${VELMORA_PCH_TEST_HEADERS})
  else()
    message(FATAL_ERROR "velmora_use_pch: unknown kind ${kind}")
  endif()
  velmora_test_optimisation(${owner} ${kind})
  target_precompile_headers(${owner} PRIVATE ${headers})
endfunction()

# Test programs may be compiled with their own optimisation flags (VELMORA_TEST_OPT_FLAGS, for
# instance -O0 for a quicker build when only their results matter); their precompiled headers
# follow, as a header only serves sources compiled with the same flags.
function(velmora_test_optimisation target kind)
  if(VELMORA_TEST_OPT_FLAGS AND kind MATCHES "test$")
    separate_arguments(flags UNIX_COMMAND "${VELMORA_TEST_OPT_FLAGS}")
    target_compile_options(${target} PRIVATE ${flags})
  endif()
endfunction()

# velmora_use_pch(<target> <kind>) - compile <target> with the shared precompiled header of <kind>.
function(velmora_use_pch target kind)
  velmora_test_optimisation(${target} ${kind})
  if(NOT VELMORA_PCH)
    return()
  endif()
  velmora_pch_owner(${kind} owner)
  target_precompile_headers(${target} REUSE_FROM ${owner})
endfunction()
