# Helpers shared by the deliverables' and the tests' CMake files.

# Sources of a folder: every .cpp under the given subfolders (or the folder itself).
function(qx_sources out dir)
  file(GLOB_RECURSE _srcs CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c)
  set(${out} ${_srcs} PARENT_SCOPE)
endfunction()

# The file version that every program and library carries as an ELF note:
# major.minor.0.build of the project's version.
set(QX_VERSION_MAJOR ${PROJECT_VERSION_MAJOR})
set(QX_VERSION_MINOR ${PROJECT_VERSION_MINOR})
set(QX_VERSION_RELEASE 0)
set(QX_VERSION_BUILD ${PROJECT_VERSION_PATCH})
configure_file(${CMAKE_CURRENT_LIST_DIR}/version_note.c.in ${CMAKE_BINARY_DIR}/version_note.c @ONLY)
function(qx_stamp_version target)
  target_sources(${target} PRIVATE ${CMAKE_BINARY_DIR}/version_note.c)
endfunction()

# Headers generated into the build tree (qx/messages.h, made with the string
# tables); every library and its users see them.
set(QX_GENERATED_INCLUDE ${CMAKE_BINARY_DIR}/include)
add_library(qx_messages INTERFACE)
target_include_directories(qx_messages INTERFACE ${QX_GENERATED_INCLUDE})

# qx_library(TARGET OUTPUT_NAME LINKS ...): a deliverable shared library built
# from every source in the current folder.
function(qx_library target output)
  cmake_parse_arguments(Q "MODULE" "" "LINKS;PRIVATE_LINKS" ${ARGN})
  qx_sources(_srcs ${CMAKE_CURRENT_SOURCE_DIR})
  if(Q_MODULE)
    add_library(${target} MODULE ${_srcs})
    set_target_properties(${target} PROPERTIES PREFIX "")
  else()
    add_library(${target} SHARED ${_srcs})
  endif()
  set_target_properties(${target} PROPERTIES OUTPUT_NAME ${output})
  target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR}/include
                                        PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC ${Q_LINKS} qx_messages PRIVATE ${Q_PRIVATE_LINKS})
  qx_stamp_version(${target})
endfunction()

# The tests' own code (QX_TEST_FLAGS, after the build type's flags, so they
# win): without optimization by default. The code under test keeps the
# build's flags; the tests' own sources, two thirds of the build, compile
# about twice as fast, and three times as fast under the sanitizers.
set(QX_TEST_FLAGS "-O0" CACHE STRING "Compile options of the tests' own code (a list), after the build type's")
# The larger test programs precompile the test framework's headers
# (QX_PCH). They pay where everything is compiled (scripts/test, CI). Under
# a compiler cache of one's own (a launcher given on the command line),
# which cannot reuse a source that takes them without the settings that
# QX_COMPILER_CACHE gives it, they are off unless asked for.
# clang's precompiled headers carry their folder, so under QX_COMPILER_CACHE
# the sources that take one would compile again in every new checkout: there
# the cache serves them instead.
if(CMAKE_CXX_COMPILER_LAUNCHER MATCHES "ccache" AND NOT QX_COMPILER_CACHE)
  set(_qx_pch_default OFF)
elseif(QX_COMPILER_CACHE AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  set(_qx_pch_default OFF)
else()
  set(_qx_pch_default ON)
endif()
option(QX_PCH "Precompile the test framework's headers for the larger test programs" ${_qx_pch_default})

# qx_test_code(TARGET): the flags of the tests' own code, and the
# precompiled headers for a test program of ten sources or more.
function(qx_test_code target)
  target_compile_options(${target} PRIVATE ${QX_TEST_FLAGS})
  get_target_property(_type ${target} TYPE)
  get_target_property(_srcs ${target} SOURCES)
  list(FILTER _srcs INCLUDE REGEX "\\.(cpp|cc)$")
  list(LENGTH _srcs _count)
  if(QX_PCH AND _type STREQUAL "EXECUTABLE" AND _count GREATER_EQUAL 10)
    # C++ sources only: a program may carry C ones (the version note).
    set(_headers gtest/gtest.h gmock/gmock.h algorithm cstdint cstring filesystem fstream functional map memory
                 sstream string vector)
    list(TRANSFORM _headers REPLACE "(.+)" "$<$<COMPILE_LANGUAGE:CXX>:<\\1$<ANGLE-R>>")
    target_precompile_headers(${target} PRIVATE ${_headers})
    # ccache reads the precompiled header's name from the preprocessed text.
    if(QX_COMPILER_CACHE)
      target_compile_options(${target} PRIVATE -fpch-preprocess)
    endif()
  endif()
endfunction()

# qx_test(AREA LINKS ... [SUBSET NAME FILTER]): one GoogleTest executable
# per area, from every source in the current folder, registered with CTest
# under the area's label; with SUBSET, the tests that the GoogleTest filter
# FILTER selects are labelled AREA-NAME instead (so `ctest -L AREA` still
# runs them all). The discovery writes the properties as one flat list, so
# each holds one value; the tests find the programs from their own folder
# (qxtest::bin_dir).
function(qx_test area)
  cmake_parse_arguments(Q "" "" "LINKS;SUBSET" ${ARGN})
  qx_sources(_srcs ${CMAKE_CURRENT_SOURCE_DIR})
  if(NOT _srcs)
    return()
  endif()
  set(_t test_${area})
  add_executable(${_t} ${_srcs})
  target_link_libraries(${_t} PRIVATE ${Q_LINKS} qx_testsupport GTest::gtest_main GTest::gmock)
  target_include_directories(${_t} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  set_target_properties(${_t} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${QX_BIN_DIR}/tests)
  qx_test_code(${_t})
  set(_filter "*")
  if(Q_SUBSET)
    list(GET Q_SUBSET 0 _name)
    list(GET Q_SUBSET 1 _filter)
    gtest_discover_tests(${_t} TEST_FILTER "${_filter}" WORKING_DIRECTORY ${CMAKE_BINARY_DIR} DISCOVERY_TIMEOUT 60
      PROPERTIES LABELS "${area}-${_name}" ENVIRONMENT "QX_TEST_DATA=${CMAKE_SOURCE_DIR}/tests/data")
    set(_filter "-${_filter}")
  endif()
  gtest_discover_tests(${_t} TEST_FILTER "${_filter}" WORKING_DIRECTORY ${CMAKE_BINARY_DIR} DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS "${area}" ENVIRONMENT "QX_TEST_DATA=${CMAKE_SOURCE_DIR}/tests/data")
endfunction()

# qx_soname(VAR FILE): the name a shared library file gives the loader
# (its SONAME), or empty when the file cannot be read.
function(qx_soname out file)
  set(_name "")
  if(CMAKE_OBJDUMP AND EXISTS "${file}")
    execute_process(COMMAND ${CMAKE_OBJDUMP} -p ${file} OUTPUT_VARIABLE _dump ERROR_QUIET RESULT_VARIABLE _rc)
    if(_rc EQUAL 0 AND _dump MATCHES "SONAME[ \t]+([^ \t\r\n]+)")
      set(_name ${CMAKE_MATCH_1})
    endif()
  endif()
  set(${out} "${_name}" PARENT_SCOPE)
endfunction()

# qx_host_library(KIND FILE): the platform layer binds the library of FILE
# by its SONAME on first use (KIND as in qxplat/hostlib.h, upper case).
function(qx_host_library kind file)
  qx_soname(_so "${file}")
  if(_so)
    set_property(SOURCE ${CMAKE_SOURCE_DIR}/platform/kernel/hostlib.cpp TARGET_DIRECTORY qxplat
                 APPEND PROPERTY COMPILE_DEFINITIONS "QX_SONAME_${kind}=\"${_so}\"")
  else()
    message(STATUS "No SONAME read from ${file}; the platform layer uses its usual name")
  endif()
endfunction()
