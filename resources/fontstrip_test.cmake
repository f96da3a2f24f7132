# Checks the picture font renderer: a good table gives strips with 256 markers, descriptors and
# maps, the same bytes on a second run; bad tables are refused with file:line and a non-zero
# exit. No check here depends on the glyph shapes FreeType draws.
# Run by CTest: cmake -DFONTSTRIP=<tool> -DFACES=<folder[:folder...]> -DWORK=<folder> -P fontstrip_test.cmake
include(${CMAKE_CURRENT_LIST_DIR}/tool_test_common.cmake)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})

function(run_fontstrip name table)
  file(WRITE ${WORK}/${name}.txt "${table}")
  execute_process(
    COMMAND ${FONTSTRIP} --table ${WORK}/${name}.txt --faces ${FACES} --out-dir ${WORK}/${name}
            --manifest ${WORK}/${name}/manifest
    RESULT_VARIABLE rc ERROR_VARIABLE err)
  set(rc ${rc} PARENT_SCOPE)
  set(err "${err}" PARENT_SCOPE)
endfunction()

set(good "# comment\n3 DejaVuSans 11 colour=#FF000000 sets=1,5\n7 DejaVuSans-Bold 9 colour=#FFF0F0F0 selected=#FFFFFFFF/#FF335478 caret=#FF102030\n")
run_fontstrip(good "${good}")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "good: refused: ${err}")
endif()
run_fontstrip(again "${good}")

# Descriptor: version 1, kind 0, glyph picture 6000 + 10 x id, the selected strip or 0, no caret
# picture, selection colour (the selected background, else a light blue), caret colour (else black).
expect_hex(${WORK}/good/FNT-3.bin
  "01000000 00000000 01000000 8e170000 01000000 00000000 01000000 00000000 e0b89cff 000000ff")
expect_hex(${WORK}/good/FNT-7.bin
  "01000000 00000000 01000000 b6170000 01000000 b7170000 01000000 00000000 785433ff 302010ff")
expect_hex(${WORK}/good/FM-1.bin "03000000 02000000 03000000 00000000 07000000 00000000")
expect_hex(${WORK}/good/FM-5.bin "03000000 01000000 03000000 00000000")
expect_hex(${WORK}/good/FM-1000.bin "03000000 00000000")
if(EXISTS ${WORK}/good/PICTURE-6031.tga)
  message(FATAL_ERROR "good: a selected strip for a font without selected=")
endif()

foreach(strip PICTURE-6030.tga PICTURE-6070.tga PICTURE-6071.tga)
  # Header: uncompressed true colour, no image id, 32 bits, top row first.
  file(READ ${WORK}/good/${strip} head LIMIT 18 HEX)
  string(SUBSTRING "${head}" 0 6 kind)
  string(SUBSTRING "${head}" 32 4 depth)
  if(NOT kind STREQUAL "000002" OR NOT depth STREQUAL "2028")
    message(FATAL_ERROR "${strip}: header ${head}")
  endif()
  string(SUBSTRING "${head}" 24 4 w)
  string(SUBSTRING "${w}" 2 2 hi)
  string(SUBSTRING "${w}" 0 2 lo)
  math(EXPR width "0x${hi}${lo}")
  math(EXPR rowBytes "${width} * 4")
  file(READ ${WORK}/good/${strip} top OFFSET 18 LIMIT ${rowBytes} HEX)
  string(REGEX MATCHALL "ff00ffff" markers "${top}")
  list(LENGTH markers n)
  string(REGEX REPLACE "ff00ffff|00000000" "" rest "${top}")
  if(NOT n EQUAL 256 OR NOT rest STREQUAL "")
    message(FATAL_ERROR "${strip}: ${n} markers in a top row of ${width} columns")
  endif()
  # Code 0 is a one-column blank, so the first two columns both carry markers.
  string(SUBSTRING "${top}" 0 16 first)
  if(NOT first STREQUAL "ff00ffffff00ffff")
    message(FATAL_ERROR "${strip}: code 0 is not one column: ${first}")
  endif()
endforeach()

# The same table gives the same bytes.
file(GLOB made RELATIVE ${WORK}/good ${WORK}/good/*.tga ${WORK}/good/*.bin)
foreach(f IN LISTS made)
  file(SHA256 ${WORK}/good/${f} a)
  file(SHA256 ${WORK}/again/${f} b)
  if(NOT a STREQUAL b)
    message(FATAL_ERROR "${f} differs between two runs")
  endif()
endforeach()
file(READ ${WORK}/good/manifest manifest)
foreach(expected "FNT 7 ${WORK}/good/FNT-7.bin\n" "PICTURE 6071 ${WORK}/good/PICTURE-6071.tga\n" "FM 5 ")
  string(FIND "${manifest}" "${expected}" at)
  if(at LESS 0)
    message(FATAL_ERROR "good: manifest lacks ${expected}:\n${manifest}")
  endif()
endforeach()

# The height of a strip (its rows below the marker row) and the first column of each code.
function(strip_layout file height_var starts_var)
  file(READ ${file} head LIMIT 18 HEX)
  string(SUBSTRING "${head}" 24 4 w)
  string(SUBSTRING "${head}" 28 4 h)
  string(SUBSTRING "${w}" 2 2 hi)
  string(SUBSTRING "${w}" 0 2 lo)
  math(EXPR width "0x${hi}${lo}")
  string(SUBSTRING "${h}" 2 2 hi)
  string(SUBSTRING "${h}" 0 2 lo)
  math(EXPR height "0x${hi}${lo} - 1")
  math(EXPR rowBytes "${width} * 4")
  file(READ ${file} top OFFSET 18 LIMIT ${rowBytes} HEX)
  string(REGEX MATCHALL "........" words "${top}")
  set(starts)
  set(x 0)
  foreach(word IN LISTS words)
    if(word STREQUAL "ff00ffff")
      list(APPEND starts ${x})
    endif()
    math(EXPR x "${x} + 1")
  endforeach()
  set(${height_var} ${height} PARENT_SCOPE)
  set(${starts_var} "${starts}" PARENT_SCOPE)
endfunction()

# A bitmap face at its strike, one-bit glyphs as whole ink; a code the face has no glyph for (our
# 5-pixel face has no letters past ASCII) is a one-column blank. An outline face measured by its
# ink is no taller than by its line.
run_fontstrip(faces "1 QuorbelTiny5.bdf 5 colour=#FF000000
2 5x8.pcf.gz 8 colour=#FF000000
3 DejaVuSans 10 colour=#FF000000
4 DejaVuSans 10 colour=#FF000000 cell=ink hinting=mono
5 luRS08.pcf.gz 9 colour=#FF000000
")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "faces: refused: ${err}")
endif()
strip_layout(${WORK}/faces/PICTURE-6010.tga tiny tiny_starts)
strip_layout(${WORK}/faces/PICTURE-6020.tga fixed fixed_starts)
strip_layout(${WORK}/faces/PICTURE-6030.tga line line_starts)
strip_layout(${WORK}/faces/PICTURE-6040.tga ink ink_starts)
list(LENGTH tiny_starts n)
list(GET tiny_starts 233 e_acute)
list(GET tiny_starts 234 after)
list(GET tiny_starts 65 a_start)
list(GET tiny_starts 66 b_start)
math(EXPR e_cell "${after} - ${e_acute}")
math(EXPR a_cell "${b_start} - ${a_start}")
if(NOT tiny EQUAL 5 OR NOT n EQUAL 256 OR NOT e_cell EQUAL 1 OR a_cell LESS 2)
  message(FATAL_ERROR "faces: the 5-pixel face gives ${tiny} rows, ${n} cells, e acute ${e_cell}, A ${a_cell} columns")
endif()
file(READ ${WORK}/faces/PICTURE-6010.tga pixels OFFSET 18 HEX)
if(NOT pixels MATCHES "000000ff")
  message(FATAL_ERROR "faces: the 5-pixel face's glyphs have no whole ink")
endif()
if(NOT fixed EQUAL 8)
  message(FATAL_ERROR "faces: the 8-pixel strike gives ${fixed} rows")
endif()
if(ink GREATER line)
  message(FATAL_ERROR "faces: measured by its ink the face has ${ink} rows, by its line ${line}")
endif()
# A glyph whose ink reaches past its advance keeps it: the 9-pixel face's P advances 4 columns and
# inks 1 to 4, so its cell is 5 columns wide (cut to 4 it read as an F).
strip_layout(${WORK}/faces/PICTURE-6050.tga small small_starts)
list(GET small_starts 80 p_start)
list(GET small_starts 81 q_start)
math(EXPR p_cell "${q_start} - ${p_start}")
if(NOT p_cell EQUAL 5)
  message(FATAL_ERROR "faces: the 9-pixel face's P has a cell of ${p_cell} columns")
endif()

set(cases
  "bad_hinting|1 DejaVuSans 11 colour=#FF000000 hinting=soft\n|1|hinting must be"
  "bad_cell|1 DejaVuSans 11 colour=#FF000000 cell=tight\n|1|cell must be"
  "no_strike|1 5x8.pcf.gz 9 colour=#FF000000\n|1|no 9 px strike"
  "unknown_key|1 DejaVuSans 11 colour=#FF000000\n2 DejaVuSans 11 colour=#FF000000 size=3\n|2|unknown key size"
  "id_zero|0 DejaVuSans 11 colour=#FF000000\n|1|bad font id"
  "id_160|160 DejaVuSans 11 colour=#FF000000\n|1|bad font id"
  "no_colour|1 DejaVuSans 11 caret=#FF000000\n|1|no colour"
  "bad_colour|1 DejaVuSans 11 colour=black\n|1|#AARRGGBB"
  "bad_selected|1 DejaVuSans 11 colour=#FF000000 selected=#FFFFFFFF/blue\n|1|#AARRGGBB"
  "no_face|\n1 NoSuchFace 11 colour=#FF000000\n|2|cannot open face"
  "face_path|1 ../DejaVuSans 11 colour=#FF000000\n|1|faces folder"
  "zero_pixels|1 DejaVuSans 0 colour=#FF000000\n|1|bad pixel size"
  "set_101|1 DejaVuSans 11 colour=#FF000000 sets=101\n|1|set 101"
  "repeated_id|4 DejaVuSans 11 colour=#FF000000\n4 DejaVuSans 9 colour=#FF000000\n|2|repeated id 4"
  "too_wide|1 DejaVuSans 11 colour=#FF000000\n2 DejaVuSans 200 colour=#FF000000\n|2|wider than 16384"
  "short_line|1 DejaVuSans 11\n|1|expected: ID FACE PIXELS")
expect_refusals(fontstrip txt run_fontstrip ${cases})
