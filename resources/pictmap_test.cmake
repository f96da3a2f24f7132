# Checks the picture map compiler: a good table compiles to the expected maps and manifest, bad
# tables are refused with file:line and a non-zero exit.
# Run by CTest: cmake -DPICTMAP=<tool> -DWORK=<folder> -P pictmap_test.cmake
include(${CMAKE_CURRENT_LIST_DIR}/tool_test_common.cmake)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
file(COPY ${CMAKE_CURRENT_LIST_DIR}/../tools/pictmap/testdata/ DESTINATION ${WORK})

function(run_pictmap name table)
  file(WRITE ${WORK}/${name}.txt "${table}")
  execute_process(
    COMMAND ${PICTMAP} --table ${WORK}/${name}.txt --out-dir ${WORK}/${name}
            --manifest ${WORK}/${name}/manifest --depfile ${WORK}/${name}/deps
    RESULT_VARIABLE rc ERROR_VARIABLE err)
  set(rc ${rc} PARENT_SCOPE)
  set(err "${err}" PARENT_SCOPE)
endfunction()


run_pictmap(good "# comment\n\n5 opaque.tga frames=2 nine=1,0,0,1 sets=1,7\n3 translucent.tga layout=side frames=2\n9 opaque24.tga alpha=yes sets=7\n11 translucent.tga alpha=no\n")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "good: refused: ${err}")
endif()
# version 3, count; per entry the id, record version 1, alpha, layout, frames, stretch, borders.
expect_hex(${WORK}/good/PM-1.bin
  "03000000 03000000
   03000000 01000000 01 02000000 02000000 00000000 00000000 00000000 00000000 00000000
   05000000 01000000 00 01000000 02000000 03000000 01000000 00000000 00000000 01000000
   0b000000 01000000 00 01000000 01000000 00000000 00000000 00000000 00000000 00000000")
expect_hex(${WORK}/good/PM-7.bin
  "03000000 02000000
   05000000 01000000 00 01000000 02000000 03000000 01000000 00000000 00000000 01000000
   09000000 01000000 01 01000000 01000000 00000000 00000000 00000000 00000000 00000000")
# The program's three sets always have a map.
expect_hex(${WORK}/good/PM-1000.bin "03000000 00000000")
expect_hex(${WORK}/good/PM-10000.bin "03000000 00000000")
file(READ ${WORK}/good/manifest manifest)
foreach(expected "PICTURE 3 ${WORK}/translucent.tga\n" "PICTURE 9 ${WORK}/opaque24.tga\n"
                 "PM 7 ${WORK}/good/PM-7.bin\n" "PM 10000 ${WORK}/good/PM-10000.bin\n")
  string(FIND "${manifest}" "${expected}" at)
  if(at LESS 0)
    message(FATAL_ERROR "good: manifest lacks ${expected}:\n${manifest}")
  endif()
endforeach()
file(READ ${WORK}/good/deps deps)
string(FIND "${deps}" "${WORK}/opaque24.tga" at)
if(at LESS 0)
  message(FATAL_ERROR "good: depfile lacks a picture:\n${deps}")
endif()

# Each bad table: its name, its text, the line and the words of the refusal.
set(cases
  "unknown_key|1 opaque.tga\n2 opaque.tga colour=red\n|2|unknown key colour"
  "no_file|1 opaque.tga\n\n3 absent.tga\n|3|missing picture file"
  "compressed|7 compressed.tga\n|1|not an uncompressed"
  "eight_bits|7 eightbit.tga\n|1|8 bits per pixel"
  "image_id|7 imageid.tga\n|1|image-id field"
  "cut_short|7 short.tga\n|1|cut short"
  "id_zero|0 opaque.tga\n|1|id 0"
  "glyph_strip_low|6000 opaque.tga\n|1|glyph strips"
  "glyph_strip_high|7599 opaque.tga\n|1|glyph strips"
  "tgax|7600 opaque.tga\n|1|below 7600"
  "frames_divide|1 opaque.tga frames=3\n|1|3 frames do not divide"
  "frames_divide_side|1 opaque.tga layout=side frames=4\n|1|4 frames do not divide"
  "border_height|1 opaque.tga frames=2 nine=2,1,0,0\n|1|borders larger than a frame"
  "border_width|1 opaque.tga nine=0,0,1,2\n|1|borders larger than a frame"
  "set_101|1 opaque.tga sets=1,101\n|1|set 101"
  "repeated_id|4 opaque.tga\n4 opaque24.tga\n|2|repeated id 4"
  "bad_layout|1 opaque.tga layout=diagonal\n|1|layout must be"
  "bad_nine|1 opaque.tga nine=1,1,1\n|1|nine needs"
  "no_file_name|1\n|1|expected: ID FILE")
expect_refusals(pictmap txt run_pictmap ${cases})
