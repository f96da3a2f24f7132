# What the resource tools' script tests share: byte checks of written files and the table of
# refusals each tool must give with its file and line.

function(expect_hex file expected)
  file(READ ${file} hex HEX)
  string(REGEX REPLACE "[ \n]" "" expected "${expected}")
  if(NOT hex STREQUAL expected)
    message(FATAL_ERROR "${file}:\n got      ${hex}\n expected ${expected}")
  endif()
endfunction()

# Each case is "NAME|TEXT|LINE|WORDS" (\n in TEXT stands for a line break): `runner`(NAME TEXT)
# writes WORK/NAME.EXT and runs the tool, which must fail with "TOOL: WORK/NAME.EXT:LINE: " and
# WORDS in its message.
function(expect_refusals tool ext runner)
  foreach(case IN LISTS ARGN)
    string(REPLACE "|" ";" parts "${case}")
    list(GET parts 0 name)
    list(GET parts 1 text)
    list(GET parts 2 line)
    list(GET parts 3 words)
    string(REPLACE "\\n" "\n" text "${text}")
    cmake_language(CALL ${runner} ${name} "${text}")
    if(rc EQUAL 0)
      message(FATAL_ERROR "${name}: accepted bad input")
    endif()
    string(FIND "${err}" "${tool}: ${WORK}/${name}.${ext}:${line}: " at)
    string(FIND "${err}" "${words}" words_at)
    if(at LESS 0 OR words_at LESS 0)
      message(FATAL_ERROR "${name}: expected line ${line} and \"${words}\", got: ${err}")
    endif()
  endforeach()
endfunction()
