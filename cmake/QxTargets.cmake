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

# qx_test(AREA LINKS ...): one GoogleTest executable per area, from every
# source in the current folder, registered with CTest under the area's label.
function(qx_test area)
  cmake_parse_arguments(Q "" "" "LINKS;LABELS" ${ARGN})
  qx_sources(_srcs ${CMAKE_CURRENT_SOURCE_DIR})
  if(NOT _srcs)
    return()
  endif()
  set(_t test_${area})
  add_executable(${_t} ${_srcs})
  target_link_libraries(${_t} PRIVATE ${Q_LINKS} qx_testsupport GTest::gtest_main GTest::gmock)
  target_include_directories(${_t} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  set_target_properties(${_t} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${QX_BIN_DIR}/tests)
  gtest_discover_tests(${_t}
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
    PROPERTIES LABELS "${area};${Q_LABELS}"
               ENVIRONMENT "QX_TEST_DATA=${CMAKE_SOURCE_DIR}/tests/data;QX_BIN=${QX_BIN_DIR}"
    DISCOVERY_TIMEOUT 60)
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
