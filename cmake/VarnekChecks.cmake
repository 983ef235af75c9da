# The build.headers check: every header and every source of src/ compiles on its own. The normal
# build would hide an include that a file lacks: a unity batch brings each source the includes of
# the sources before it (and a precompiled header, where a target has one, the Qt modules). The
# check compiles each file alone, without either, and only parses it (-fsyntax-only, with clang
# where installed): whether it compiles is all that matters. Built only by the test build.headers,
# never by the normal build. A source that the build itself compiles with nothing before it (the
# first of its batch, or one outside the batches) is checked by the build and not again.
#
# A header that its own source (x.h beside x.cpp) includes first, with nothing before it, is
# checked by that source's compile; every other header gets a translation unit of its own.

# Whether SOURCE begins (before any other preprocessor line) with an include of HEADER, named by
# its path below src/ or by its file name.
function(varnek_includes_first source header out)
  set(${out} FALSE PARENT_SCOPE)
  if(NOT EXISTS ${source})
    return()
  endif()
  file(STRINGS ${source} first REGEX "^[ \t]*#" LIMIT_COUNT 1)
  file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR}/src ${header})
  get_filename_component(name ${header} NAME)
  if(first MATCHES "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\"")
    if(CMAKE_MATCH_1 STREQUAL rel OR CMAKE_MATCH_1 STREQUAL name)
      set(${out} TRUE PARENT_SCOPE)
    endif()
  endif()
endfunction()

# The .cpp sources of target T, as absolute paths.
function(varnek_cpp_sources t out)
  get_target_property(sources ${t} SOURCES)
  get_target_property(srcdir ${t} SOURCE_DIR)
  set(cpp)
  foreach(s ${sources})
    if(s MATCHES "\\.cpp$")
      if(NOT IS_ABSOLUTE ${s})
        set(s ${srcdir}/${s})
      endif()
      list(APPEND cpp ${s})
    endif()
  endforeach()
  set(${out} ${cpp} PARENT_SCOPE)
endfunction()

function(varnek_add_alone_checks)
  varnek_targets_below(${CMAKE_SOURCE_DIR} targets)

  # The check only parses, and clang parses the same headers (the same C++ library) in about a
  # sixth less time and with half the page faults of the build's compiler: where it is installed
  # (scripts/install-deps installs it), it runs the check. The check is never cached.
  find_program(VARNEK_CHECK_CXX NAMES clang++ clang++-14)
  if(VARNEK_CHECK_CXX)
    set(launcher ${CMAKE_SOURCE_DIR}/cmake/with-compiler.sh ${VARNEK_CHECK_CXX})
  else()
    set(launcher "")
  endif()

  # Each source of src/ once, with the options, definitions and include directories of the first
  # target that compiles it, less its precompiled header and its unity batch; not the sources that
  # the build already compiles on their own (varnek_compiled_alone).
  set(checked)
  set(alone_targets)
  foreach(t ${targets})
    get_target_property(type ${t} TYPE)
    if(NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
      continue()
    endif()
    varnek_cpp_sources(${t} sources)
    varnek_compiled_alone(${t} alone_in_build)
    set(own)
    foreach(s ${sources})
      string(FIND "${s}" "${CMAKE_SOURCE_DIR}/src/" in_src)
      if(NOT in_src EQUAL 0 OR s IN_LIST checked)
        continue()
      endif()
      if(NOT s IN_LIST alone_in_build)
        list(APPEND own ${s})
      endif()
      list(APPEND checked ${s})
    endforeach()
    if(NOT own)
      continue()
    endif()
    set(alone ${t}_alone)
    add_library(${alone} OBJECT EXCLUDE_FROM_ALL ${own})
    set_target_properties(${alone} PROPERTIES AUTOMOC OFF AUTORCC OFF AUTOUIC OFF UNITY_BUILD OFF
      CXX_COMPILER_LAUNCHER "${launcher}"
      INCLUDE_DIRECTORIES "$<TARGET_PROPERTY:${t},INCLUDE_DIRECTORIES>"
      COMPILE_DEFINITIONS "$<TARGET_PROPERTY:${t},COMPILE_DEFINITIONS>"
      COMPILE_OPTIONS "$<TARGET_PROPERTY:${t},COMPILE_OPTIONS>;-fsyntax-only")
    # A source that includes its own moc output finds it where the target's moc wrote it.
    get_target_property(automoc ${t} AUTOMOC)
    if(automoc)
      get_target_property(bindir ${t} BINARY_DIR)
      target_include_directories(${alone} PRIVATE ${bindir}/${t}_autogen/include)
      add_dependencies(${alone} ${t}_autogen)
    endif()
    # What the target's folder gave a source of its own.
    foreach(s ${own})
      foreach(p COMPILE_DEFINITIONS COMPILE_OPTIONS INCLUDE_DIRECTORIES)
        get_source_file_property(v ${s} TARGET_DIRECTORY ${t} ${p})
        if(v)
          set_source_files_properties(${s} TARGET_DIRECTORY ${alone} PROPERTIES ${p} "${v}")
        endif()
      endforeach()
    endforeach()
    list(APPEND alone_targets ${alone})
  endforeach()
  add_custom_target(source_check)
  add_dependencies(source_check ${alone_targets})

  file(GLOB_RECURSE headers CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/*.h)
  set(units)
  foreach(header ${headers})
    string(REGEX REPLACE "\\.h$" ".cpp" source ${header})
    if(source IN_LIST checked)
      varnek_includes_first(${source} ${header} covered)
      if(covered)
        continue()
      endif()
    endif()
    file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR}/src ${header})
    string(REPLACE "/" "_" name ${rel})
    set(tu ${CMAKE_BINARY_DIR}/header_check/${name}.cpp)
    file(CONFIGURE OUTPUT ${tu} CONTENT "#include \"${rel}\"\n")
    list(APPEND units ${tu})
  endforeach()
  add_library(header_check OBJECT EXCLUDE_FROM_ALL ${units})
  set_target_properties(header_check PROPERTIES AUTOMOC OFF UNITY_BUILD OFF CXX_COMPILER_LAUNCHER "${launcher}")
  target_compile_options(header_check PRIVATE -fsyntax-only)
  target_link_libraries(header_check PRIVATE shell runmode)

  # As many compiles at once as the run builds with (VARNEK_JOBS, set by scripts/test; else 2).
  # The longest test: it starts first, so that it does not end the run alone.
  add_test(NAME build.headers
           COMMAND sh -c "exec \"$0\" --build \"$1\" --target header_check source_check -j \"\${VARNEK_JOBS:-2}\""
                   ${CMAKE_COMMAND} ${CMAKE_BINARY_DIR})
  set_tests_properties(build.headers PROPERTIES TIMEOUT 900 PROCESSORS 2 COST 100000)
endfunction()

# A source with a file-level using-directive is compiled on its own, outside the unity batches:
# in a batch the directive would reach the sources after it and could make one of their
# unqualified calls take another overload without a word. A directive that opens a named
# namespace of the source's own,
#   namespace tst_feecalc {
#   using namespace FeeCalc;
# reaches only that namespace, and such a source stays in its batch.
function(varnek_keep_using_directives_apart)
  varnek_compiled_targets(${CMAKE_SOURCE_DIR} targets)
  foreach(t ${targets})
    get_target_property(sources ${t} SOURCES)
    get_target_property(srcdir ${t} SOURCE_DIR)
    foreach(s ${sources})
      if(NOT s MATCHES "\\.(cpp|cxx|cc)$")
        continue()
      endif()
      if(IS_ABSOLUTE "${s}")
        set(path "${s}")
      else()
        set(path "${srcdir}/${s}")
      endif()
      if(NOT EXISTS "${path}")
        continue()
      endif()
      file(STRINGS "${path}" directives REGEX "^using namespace ")
      if(directives)
        file(READ "${path}" text)
        string(REGEX REPLACE "\nnamespace [A-Za-z_][A-Za-z0-9_]* {(\nusing namespace [A-Za-z_:][A-Za-z0-9_:]*;)+" ""
               text "\n${text}")
        string(FIND "${text}" "\nusing namespace " unscoped)
      endif()
      if(directives AND NOT unscoped EQUAL -1)
        set_source_files_properties("${path}" TARGET_DIRECTORY ${t} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      endif()
    endforeach()
  endforeach()
endfunction()

# The sources of src/ are compiled in unity batches of VARNEK_UNITY_BATCH in the order of their
# target's sources, as CMake would batch them, but in groups named here, so that the check knows
# which source opens each batch (varnek_compiled_alone). Sources that CMake leaves out of the
# batches (a using-directive, a property of their own) stay out.
function(varnek_unity_batches)
  varnek_compiled_targets(${CMAKE_SOURCE_DIR} targets)
  foreach(t ${targets})
    get_target_property(unity ${t} UNITY_BUILD)
    get_target_property(srcdir ${t} SOURCE_DIR)
    string(FIND "${srcdir}/" "${CMAKE_SOURCE_DIR}/src/" in_src)
    if(NOT unity OR NOT in_src EQUAL 0)
      continue()
    endif()
    varnek_cpp_sources(${t} sources)
    set(batch 0)
    set(in_batch 0)
    set(openers)
    foreach(s ${sources})
      set(own_properties)
      foreach(p SKIP_UNITY_BUILD_INCLUSION UNITY_GROUP COMPILE_OPTIONS COMPILE_DEFINITIONS COMPILE_FLAGS
                INCLUDE_DIRECTORIES)
        get_source_file_property(v ${s} TARGET_DIRECTORY ${t} ${p})
        if(v)
          list(APPEND own_properties ${p})
        endif()
      endforeach()
      if(own_properties)
        continue()
      endif()
      if(in_batch EQUAL 0)
        list(APPEND openers ${s})
      endif()
      set_source_files_properties(${s} TARGET_DIRECTORY ${t} PROPERTIES UNITY_GROUP ${t}_${batch})
      math(EXPR in_batch "${in_batch} + 1")
      if(in_batch EQUAL VARNEK_UNITY_BATCH)
        set(in_batch 0)
        math(EXPR batch "${batch} + 1")
      endif()
    endforeach()
    set_target_properties(${t} PROPERTIES UNITY_BUILD_MODE GROUP VARNEK_BATCH_OPENERS "${openers}")
  endforeach()
endfunction()

# The sources of target T that the build compiles on their own, with nothing before them in their
# translation unit and without a precompiled header: those outside the unity batches (or all of
# them when there are none) and the first source of each batch. Their compile is the check's, so
# the check leaves them out. None for a target with a precompiled header.
function(varnek_compiled_alone t out)
  set(${out} "" PARENT_SCOPE)
  get_target_property(pch ${t} PRECOMPILE_HEADERS)
  get_target_property(reused ${t} PRECOMPILE_HEADERS_REUSE_FROM)
  if(pch OR reused)
    return()
  endif()
  get_target_property(unity ${t} UNITY_BUILD)
  get_target_property(openers ${t} VARNEK_BATCH_OPENERS)
  get_target_property(mode ${t} UNITY_BUILD_MODE)
  if(unity AND NOT mode STREQUAL "GROUP")
    return()   # batched by CMake: which source opens a batch is not known here
  endif()
  varnek_cpp_sources(${t} sources)
  set(alone)
  foreach(s ${sources})
    get_source_file_property(group ${s} TARGET_DIRECTORY ${t} UNITY_GROUP)
    if(NOT unity OR NOT group OR s IN_LIST openers)
      list(APPEND alone ${s})
    endif()
  endforeach()
  set(${out} ${alone} PARENT_SCOPE)
endfunction()
