# Tests of the layering check on small made-up trees: an upward include, a relative include and
# test support in shipped code each fail it; includes that point downward pass.
#
#   cmake -DCHECK=<CheckLayers.cmake> -DWORK=<scratch folder> -P CheckLayers_test.cmake

cmake_minimum_required(VERSION 3.25)

function(_tree NAME)
  file(REMOVE_RECURSE ${WORK}/${NAME})
  set(_i 0)
  while(_i LESS ${ARGC})
    if(_i GREATER 0)
      list(GET ARGV ${_i} _path)
      math(EXPR _i "${_i} + 1")
      list(GET ARGV ${_i} _text)
      file(WRITE ${WORK}/${NAME}/${_path} "${_text}\n")
    endif()
    math(EXPR _i "${_i} + 1")
  endwhile()
endfunction()

function(_expect NAME WANT PATTERN)
  execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${WORK}/${NAME} -P ${CHECK}
                  RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _err)
  if(WANT STREQUAL "pass" AND NOT _rc EQUAL 0)
    message(FATAL_ERROR "${NAME}: expected to pass:\n${_err}")
  endif()
  if(WANT STREQUAL "fail" AND _rc EQUAL 0)
    message(FATAL_ERROR "${NAME}: expected to fail")
  endif()
  if(PATTERN AND NOT "${_out}${_err}" MATCHES "${PATTERN}")
    message(FATAL_ERROR "${NAME}: output lacks \"${PATTERN}\":\n${_out}${_err}")
  endif()
endfunction()

_tree(down
  engine/A.h "#include \"structure/B.h\""
  structure/B.h "#include \"structure/catalogue/C.h\"\n#include <vector>"
  structure/catalogue/C.h "#include \"platform/D.h\""
  platform/D.h "// bottom"
  engine/A_test.cpp "#include \"engine/ATestSupport.h\"")
_expect(down pass "Folder layering holds")

_tree(up
  structure/B.h "#include \"engine/A.h\""
  engine/A.h "// engine")
_expect(up fail "structure/B.h: includes \"engine/A.h\" of engine, a folder above structure")

# A sub-folder that is a target of its own sits above its parent.
_tree(subfolder
  structure/B.h "#include \"structure/commands/C.h\""
  structure/commands/C.h "#include \"structure/B.h\"")
_expect(subfolder fail "structure/B.h: includes \"structure/commands/C.h\"")

_tree(relative
  structure/B.h "#include \"../engine/A.h\""
  engine/A.h "// engine")
_expect(relative fail "does not name a file from the source root")

_tree(support
  app/Main.cpp "#include \"structure/PortTestSupport.h\""
  structure/PortTestSupport.h "// test support")
_expect(support fail "shipped code includes test support")
