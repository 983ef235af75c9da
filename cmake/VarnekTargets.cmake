# How a source folder becomes targets.
#
# Each src/<folder>/CMakeLists.txt lists its UI-free sources in <FOLDER>_CORE_SOURCES and calls
# varnek_folder(). The UI-free sources become <folder>_core, everything else in the folder (globbed,
# so a new screen registers itself) becomes <folder>. A folder without one or the other still gets
# the target, as an empty interface library, so that the edges between folders hold from the start.
#
# The direction is enforced by the compiler, not by review:
#  - every folder has its own include root (build/include_roots/<folder>/<folder> -> src/<folder>);
#    a target sees "x/..." only for the folders it links, so an include of src/shell/ from admin
#    does not compile;
#  - UI-free targets are compiled with the export macros of QtGui and QtWidgets poisoned and see
#    only the include directories of QtCore and QtSql, so any Gui or Widgets header fails there.

set(VARNEK_UI_FREE_HEADER ${CMAKE_CURRENT_LIST_DIR}/uifree.h)

# The include root of the folder that calls it.
function(varnek_include_root folder out)
  set(root ${CMAKE_BINARY_DIR}/include_roots/${folder})
  if(NOT EXISTS ${root}/${folder})
    file(MAKE_DIRECTORY ${root})
    file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${root}/${folder} SYMBOLIC)
  endif()
  set(${out} ${root} PARENT_SCOPE)
endfunction()

# Every target defined in DIR and the folders below it.
function(varnek_targets_below dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    varnek_targets_below(${sub} below)
    list(APPEND targets ${below})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# The targets defined in DIR and below that compile sources (no interface libraries, no custom
# targets).
function(varnek_compiled_targets dir out)
  varnek_targets_below(${dir} all)
  set(compiled)
  foreach(t ${all})
    get_target_property(type ${t} TYPE)
    if(NOT type STREQUAL "INTERFACE_LIBRARY" AND NOT type STREQUAL "UTILITY")
      list(APPEND compiled ${t})
    endif()
  endforeach()
  set(${out} ${compiled} PARENT_SCOPE)
endfunction()

# Marks a target UI-free: a QtGui or QtWidgets header in one of its sources fails to compile.
function(varnek_ui_free target)
  target_compile_options(${target} PRIVATE -include ${VARNEK_UI_FREE_HEADER})
endfunction()

# A library of the given sources; an interface library when there are none.
function(varnek_library target kind root sources links)
  set(compiled ${sources})
  list(FILTER compiled INCLUDE REGEX "\\.(cpp|qrc)$")
  if(compiled)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${root})
    target_link_libraries(${target} PUBLIC ${links})
    if(kind STREQUAL "core")
      varnek_ui_free(${target})
    endif()
  else()
    add_library(${target} INTERFACE ${sources})
    target_include_directories(${target} INTERFACE ${root})
    target_link_libraries(${target} INTERFACE ${links})
  endif()
endfunction()

# varnek_folder(<folder> CORE_SOURCES ... CORE_LINKS ... LINKS ... [EXCLUDE ...] [EXTRA ...])
#   <folder>_core: CORE_SOURCES, linking Qt Core and Sql and CORE_LINKS (other cores).
#   <folder>:      every other .cpp/.h of the folder except EXCLUDE, plus EXTRA (resources),
#                  linking <folder>_core, Qt Widgets and LINKS.
function(varnek_folder folder)
  cmake_parse_arguments(F "" "" "CORE_SOURCES;CORE_LINKS;LINKS;EXCLUDE;EXTRA" ${ARGN})
  varnek_include_root(${folder} root)

  set(core)
  foreach(f ${F_CORE_SOURCES})
    list(APPEND core ${CMAKE_CURRENT_SOURCE_DIR}/${f})
  endforeach()
  file(GLOB screens CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  foreach(f ${core})
    if(NOT EXISTS ${f})
      message(FATAL_ERROR "${folder}: the UI-free source ${f} does not exist")
    endif()
    list(REMOVE_ITEM screens ${f})
  endforeach()
  foreach(f ${F_EXCLUDE})
    list(REMOVE_ITEM screens ${CMAKE_CURRENT_SOURCE_DIR}/${f})
  endforeach()

  varnek_library(${folder}_core core ${root} "${core}" "Qt5::Core;Qt5::Sql;${F_CORE_LINKS}")
  varnek_library(${folder} ui ${root} "${screens};${F_EXTRA}"
                 "${folder}_core;Qt5::Widgets;Qt5::Sql;${F_LINKS}")
endfunction()

# The file that gathers a target's moc output (mocs_compilation.cpp) is compiled without the
# precompiled header. It is empty for most targets (the tests include their moc output in their
# sources), and loading the precompiled header of a few hundred megabytes for it cost a clean build
# more than the moc code of all the others; the few that hold moc code parse the headers of their
# classes instead.
function(varnek_mocs_without_pch)
  varnek_compiled_targets(${CMAKE_SOURCE_DIR} targets)
  foreach(t ${targets})
    get_target_property(automoc ${t} AUTOMOC)
    get_target_property(pch ${t} PRECOMPILE_HEADERS)
    get_target_property(reused ${t} PRECOMPILE_HEADERS_REUSE_FROM)
    if(NOT automoc OR (NOT pch AND NOT reused))
      continue()
    endif()
    get_target_property(bindir ${t} BINARY_DIR)
    set_source_files_properties(${bindir}/${t}_autogen/mocs_compilation.cpp TARGET_DIRECTORY ${t}
                                PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
  endforeach()
endfunction()

# The tests' moc runs without the include paths below /usr (cmake/moc-own-includes.sh.in). A test
# source includes the test support, and through it QtTest and QtWidgets whole: moc read all of
# them for every test, 0.6 s a source, 78 s of processor time for the 120 sources of tests/,
# against 5 s without them, and the same moc output for every one of them. The libraries' moc
# keeps the paths: there moc recognises a QWidget * of a signal as an object pointer only by
# reading QWidget's header.
function(varnek_moc_own_includes dir)
  get_target_property(moc Qt5::moc IMPORTED_LOCATION)
  configure_file(${CMAKE_SOURCE_DIR}/cmake/moc-own-includes.sh.in ${CMAKE_BINARY_DIR}/CMakeFiles/moc-own-includes.sh @ONLY)
  file(COPY ${CMAKE_BINARY_DIR}/CMakeFiles/moc-own-includes.sh DESTINATION ${CMAKE_BINARY_DIR}
       FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  varnek_compiled_targets(${dir} targets)
  foreach(t ${targets})
    get_target_property(automoc ${t} AUTOMOC)
    if(automoc)
      set_target_properties(${t} PROPERTIES AUTOMOC_EXECUTABLE ${CMAKE_BINARY_DIR}/moc-own-includes.sh)
    endif()
  endforeach()
endfunction()
