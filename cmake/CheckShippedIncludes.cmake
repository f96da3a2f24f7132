# Fails when a source of the program or of its tools includes test support. Test support is a
# header whose name ends in Test<Word>.h, _testutil.h or Fixtures.h; tests (*_test.cpp),
# benchmarks (*_bench.cpp) and test-support headers themselves may include it.
# Run as: cmake -DSOURCE_DIR=<root> -P CheckShippedIncludes.cmake
set(_support_regex "(Test[A-Za-z]*|_testutil|Fixtures)\\.h$")
set(_bad)
foreach(_dir platform base qb resources structure engine kernels control app tools)
  file(GLOB_RECURSE _files ${SOURCE_DIR}/${_dir}/*.cpp ${SOURCE_DIR}/${_dir}/*.h)
  foreach(_f ${_files})
    get_filename_component(_name ${_f} NAME)
    if(_name MATCHES "_(test|bench)\\.cpp$" OR _name MATCHES "${_support_regex}")
      continue()
    endif()
    file(STRINGS ${_f} _includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]*(Test[A-Za-z]*|_testutil|Fixtures)\\.h\"")
    if(_includes)
      file(RELATIVE_PATH _rel ${SOURCE_DIR} ${_f})
      list(APPEND _bad "${_rel}: ${_includes}")
    endif()
  endforeach()
endforeach()
if(_bad)
  list(JOIN _bad "\n  " _text)
  message(FATAL_ERROR "Shipped code includes test support:\n  ${_text}")
endif()
