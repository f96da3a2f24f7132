# Helpers that give every folder the same target shape, warnings and test set-up.

# One warning set, kept here.
add_library(quorbel_options INTERFACE)
target_compile_options(quorbel_options INTERFACE
  -Wall -Wextra -Wno-unused-parameter -Wnon-virtual-dtor -Wsuggest-override
  -Wimplicit-fallthrough -Wvla -Werror -fno-math-errno
  # Position-independent code (for the plugin's shared library) keeps the inlining of an
  # executable: no symbol of ours is ever interposed.
  -fno-semantic-interposition)
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  # Lane masks of one voice are bools: the kernels combine them with & on purpose, without
  # branches, exactly as the four-lane masks.
  target_compile_options(quorbel_options INTERFACE -Wno-bitwise-instead-of-logical)
endif()
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12)
  # At -O3 GCC 12 and later report overlaps and bounds inside std::string and std::vector copies
  # that cannot happen; they stay warnings there instead of failing an optimised build.
  target_compile_options(quorbel_options INTERFACE
    "$<$<CONFIG:Release>:-Wno-error=restrict;-Wno-error=array-bounds;-Wno-error=stringop-overflow>")
endif()
if(QUORBEL_ASAN)
  target_compile_options(quorbel_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(quorbel_options INTERFACE -fsanitize=address,undefined)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # The sanitizers' instrumentation gives GCC the same unfounded overlap reports in string copies.
    target_compile_options(quorbel_options INTERFACE -Wno-error=restrict)
  endif()
endif()
if(QUORBEL_FUZZ)
  # Every library is instrumented for libFuzzer's coverage; only the fuzz targets link its main.
  target_compile_options(quorbel_options INTERFACE -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  target_link_options(quorbel_options INTERFACE -fsanitize=address,undefined)
endif()
if(QUORBEL_TSAN)
  target_compile_options(quorbel_options INTERFACE -fsanitize=thread)
  target_link_options(quorbel_options INTERFACE -fsanitize=thread)
endif()

# _quorbel_globs(OUT DIR PATTERN sub...): the glob of PATTERN in DIR and in each DIR/sub.
function(_quorbel_globs OUT DIR PATTERN)
  set(_g ${DIR}/${PATTERN})
  foreach(_sub IN LISTS ARGN)
    list(APPEND _g ${DIR}/${_sub}/${PATTERN})
  endforeach()
  set(${OUT} ${_g} PARENT_SCOPE)
endfunction()

# _quorbel_include_root(NAME DIR OUT): the include root of the target of folder DIR, a folder
# of the build tree through which DIR is seen under its path from the source root and nothing
# else is. Sub-folders with a CMakeLists.txt of their own are other targets and stay out. A
# target sees its own root and those of the targets it links, so an include of a folder it does
# not depend on is not found.
function(_quorbel_include_root NAME DIR OUT)
  file(RELATIVE_PATH _rel ${PROJECT_SOURCE_DIR} ${DIR})
  set(_root ${CMAKE_BINARY_DIR}/include-roots/${NAME})
  set(_dest ${_root}/${_rel})
  file(GLOB _children CONFIGURE_DEPENDS LIST_DIRECTORIES true ${DIR}/*)
  set(_whole TRUE)
  foreach(_c IN LISTS _children)
    if(IS_DIRECTORY ${_c} AND EXISTS ${_c}/CMakeLists.txt)
      set(_whole FALSE)
    endif()
  endforeach()
  get_filename_component(_parent ${_dest} DIRECTORY)
  file(MAKE_DIRECTORY ${_parent})
  # A folder that changed its form since the last configure (a sub-folder target added or gone)
  # has its old root removed first: links created through a link to the source folder would
  # replace the source files themselves.
  if(_whole)
    if(IS_DIRECTORY ${_dest} AND NOT IS_SYMLINK ${_dest})
      file(REMOVE_RECURSE ${_dest})
    endif()
    if(NOT IS_SYMLINK ${_dest})
      file(CREATE_LINK ${DIR} ${_dest} SYMBOLIC)
    endif()
  else()
    if(IS_SYMLINK ${_dest})
      file(REMOVE ${_dest})
    endif()
    file(MAKE_DIRECTORY ${_dest})
    foreach(_c IN LISTS _children)
      get_filename_component(_n ${_c} NAME)
      if(NOT (IS_DIRECTORY ${_c} AND EXISTS ${_c}/CMakeLists.txt) AND NOT IS_SYMLINK ${_dest}/${_n})
        file(CREATE_LINK ${_c} ${_dest}/${_n} SYMBOLIC)
      endif()
    endforeach()
  endif()
  set(${OUT} ${_root} PARENT_SCOPE)
endfunction()

# quorbel_library(NAME [DIR subdir] [SUBDIRS sub...] DEPS dep...)
# A static library from every .cpp of the folder (and of the SUBDIRS named, sub-folders that
# belong to the same target) that is not a test (*_test.cpp) or a benchmark (*_bench.cpp). The folder's parent is the include root, so code includes
# "base/TStr.h", "qb/Settings.h" and so on.
function(quorbel_library NAME)
  cmake_parse_arguments(Q "" "DIR;LOCK" "DEPS;SUBDIRS" ${ARGN})
  if(NOT Q_DIR)
    set(Q_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  _quorbel_globs(_globs ${Q_DIR} "*.cpp" ${Q_SUBDIRS})
  file(GLOB _srcs CONFIGURE_DEPENDS ${_globs})
  list(FILTER _srcs EXCLUDE REGEX "_(test|bench)\\.cpp$")
  _quorbel_include_root(${NAME} ${Q_DIR} _root)
  if(_srcs)
    add_library(${NAME} STATIC ${_srcs})
    target_include_directories(${NAME} PUBLIC ${_root})
    target_link_libraries(${NAME} PUBLIC quorbel_options ${Q_DEPS} Threads::Threads)
  else()
    add_library(${NAME} INTERFACE)
    target_include_directories(${NAME} INTERFACE ${_root})
    target_link_libraries(${NAME} INTERFACE quorbel_options ${Q_DEPS} Threads::Threads)
  endif()
endfunction()

# quorbel_tests(NAME [DIR subdir] [SUBDIRS sub...] [LOCK name] DEPS dep...)
# One test executable from every *_test.cpp of the folder (and of its SUBDIRS), each test registered with CTest.
# Every test runs with QUORBEL_SETTINGS_DIR and TEST_TMPDIR (GoogleTest's TempDir()) pointing at
# fresh folders of its own under the build tree (tools/run-test makes them), so no test touches a
# real home, another test's settings or another test's files, and with JACK_DEFAULT_SERVER set to a
# name no server has, so that no test meets a JACK server running on the machine.
# Tests of executables given a LOCK (those that start sound servers of their own) run one at a
# time, with no other test beside them.
function(quorbel_tests NAME)
  cmake_parse_arguments(Q "" "DIR;LOCK" "DEPS;SUBDIRS" ${ARGN})
  if(NOT Q_DIR)
    set(Q_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  _quorbel_globs(_globs ${Q_DIR} "*_test.cpp" ${Q_SUBDIRS})
  file(GLOB _tests CONFIGURE_DEPENDS ${_globs})
  if(NOT _tests)
    return()
  endif()
  add_executable(${NAME} ${_tests})
  target_link_libraries(${NAME} PRIVATE ${Q_DEPS} GTest::gtest GTest::gmock GTest::gtest_main quorbel_options)
  set(_settings ${CMAKE_BINARY_DIR}/test-settings/${NAME})
  file(MAKE_DIRECTORY ${_settings})
  set(_lock)
  if(Q_LOCK)
    # Their servers run in real time: on a loaded machine they miss their deadlines.
    set(_lock RESOURCE_LOCK ${Q_LOCK} RUN_SERIAL TRUE)
  endif()
  # Every test runs through `cmake -E env` with its environment: the property list of the
  # discovered tests would keep only the first variable.
  set_target_properties(${NAME} PROPERTIES CROSSCOMPILING_EMULATOR
    "${CMAKE_COMMAND};-E;env;QUORBEL_HEADLESS=1;LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tools/lsan.supp;TSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tools/tsan.supp;${PROJECT_SOURCE_DIR}/tools/run-test;${_settings}")
  gtest_discover_tests(${NAME}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES ${_lock}
    DISCOVERY_TIMEOUT 60)
endfunction()

# quorbel_test_environment(): the tests of the current folder added by add_test (scripts, tools)
# read the sanitizers' suppression files as the test executables do; a test that sets its own
# LSAN_OPTIONS keeps them. Called at the end of every CMakeLists.txt that adds such tests.
function(quorbel_test_environment)
  get_property(_tests DIRECTORY PROPERTY TESTS)
  foreach(_t IN LISTS _tests)
    get_test_property(${_t} ENVIRONMENT _env)
    set_property(TEST ${_t} APPEND PROPERTY ENVIRONMENT "TSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tools/tsan.supp")
    if(NOT _env MATCHES "LSAN_OPTIONS=")
      set_property(TEST ${_t} APPEND PROPERTY ENVIRONMENT "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tools/lsan.supp")
    endif()
  endforeach()
endfunction()
