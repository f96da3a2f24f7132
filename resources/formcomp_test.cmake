# Checks the form compiler: a good source compiles to the expected record, bad sources are
# refused with file:line and a non-zero exit.
# Run by CTest: cmake -DFORMCOMP=<tool> -DWORK=<folder> -P formcomp_test.cmake
include(${CMAKE_CURRENT_LIST_DIR}/tool_test_common.cmake)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
file(WRITE ${WORK}/pictures.txt "28 28.tga nine=4,4,4,4\n201 201.tga frames=10 layout=side\n30 30.tga sets=1000\n")
file(WRITE ${WORK}/fonts.txt "1 DejaVuSans 11 colour=#FF000000\n2 DejaVuSans 9 colour=#FF000000 sets=1000\n")

function(run_formcomp name id source)
  file(WRITE ${WORK}/${name}.form "${source}")
  execute_process(
    COMMAND ${FORMCOMP} --source ${WORK}/${name}.form --id ${id} --pictures ${WORK}/pictures.txt
            --fonts ${WORK}/fonts.txt --out ${WORK}/${name}.frm
    RESULT_VARIABLE rc ERROR_VARIABLE err)
  set(rc ${rc} PARENT_SCOPE)
  set(err "${err}" PARENT_SCOPE)
endfunction()


run_formcomp(good 900 "# comment\nform 900 set 1 size 320 200\nbackground fill=fit picture=28\n\
control Label id=7 rect=10,-10,200,24 layer=0 resize=0x12 prefer=Fancy\n\
  look fill=colour colour=#FF102030 font=1 align=right,bottom insets=1,2,3,4 text=\"A \\\"b\\\"\\xE9\"\n\
control LevelMonitor id=8 rect=10,30,110,40 picture=201 transparent=no\ncontrol Generic id=9 rect=0,0,1,1\n")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "good: refused: ${err}")
endif()
# version, background (1, fill, colour, 1, picture), size, count; per control the marker, id, type,
# preferred type, common record (6, rectangle, transparent byte, resize mode, layer) and its tail.
expect_hex(${WORK}/good.frm
  "04000000 01000000 03000000 b0b0b0ff 01000000 1c000000 40010000 c8000000 03000000
   01000000 07000000 05000000 4c6162656c 05000000 46616e6379
   06000000 0a000000 f6ffffff c8000000 18000000 01 12000000 00000000
   01000000 02000000 01000000 01000000 302010ff 01000000 00000000
   01000000 01000000 01000000 02000000 02000000 06000000 4120226222e9
   01000000 02000000 03000000 04000000
   01000000 08000000 0c000000 4c6576656c4d6f6e69746f72 00000000
   06000000 0a000000 1e000000 6e000000 28000000 00 00000000 03000000
   03000000 01000000 c9000000 ff000000 00000000
   01000000 09000000 07000000 47656e65726963 00000000
   06000000 00000000 00000000 01000000 01000000 01 00000000 03000000")

# A switch: the common record, then version 9, its look, value, five flags, mode, repeat interval,
# repeat delay and double-click as press.
run_formcomp(switch 900 "form 900 set 1 size 10 10\ncontrol Switch id=3 rect=0,0,20,10 picture=201 mode=4 pressed=yes \
toggles=no repeat-delay=5 double-click=yes\n  look text=\"Go\"\n")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "switch: refused: ${err}")
endif()
expect_hex(${WORK}/switch.frm
  "04000000 01000000 01000000 b0b0b0ff 01000000 00000000 0a000000 0a000000 01000000
   01000000 03000000 06000000 537769746368 00000000
   06000000 00000000 00000000 14000000 0a000000 01 00000000 03000000
   09000000 02000000 01000000 01000000 b0b0b0ff 01000000 c9000000 01000000 01000000 00000000
   00000000 00000000 02000000 476f 01000000 01000000 01000000 01000000
   00000000 00 00 01 00 00 04000000 00000000 05000000 01")

# A button menu: the switch's record, version 2, show-selection, then its menu's common record
# (empty, layer 7), version 1, the count and the items with their values.
run_formcomp(buttonmenu 900 "form 900 set 1 size 10 10\ncontrol ButtonMenu id=4 rect=0,0,20,10 toggles=no \
show-selection=no items=Off,-,Low\n")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "buttonmenu: refused: ${err}")
endif()
expect_hex(${WORK}/buttonmenu.frm
  "04000000 01000000 01000000 b0b0b0ff 01000000 00000000 0a000000 0a000000 01000000
   01000000 04000000 0a000000 427574746f6e4d656e75 00000000
   06000000 00000000 00000000 14000000 0a000000 01 00000000 03000000
   09000000 02000000 01000000 01000000 b0b0b0ff 01000000 00000000 01000000 01000000 00000000
   00000000 00000000 00000000 01000000 01000000 01000000 01000000
   00000000 00 00 00 00 00 00000000 00000000 01000000 00
   02000000 00
   06000000 00000000 00000000 00000000 00000000 01 00000000 07000000 01000000 03000000
   00 03000000 4f6666 00000000 01 00 03000000 4c6f77 01000000")

# Each bad source: its name, its text, the line and the words of the refusal.
set(head "form 900 set 1 size 10 10\\n")
set(cases
  "unknown_class|${head}control Slider id=1 rect=0,0,1,1\\n|2|unknown class Slider"
  "unknown_key|${head}control Label id=1 rect=0,0,1,1 range=3\\n|2|unknown key range"
  "unknown_look_key|${head}control Label id=1 rect=0,0,1,1\\n  look size=3\\n|3|unknown key size"
  "no_id|${head}control Generic rect=0,0,1,1\\n|2|without id"
  "no_rect|${head}control Generic id=3\\n|2|without rect"
  "big_id|${head}control Generic id=2147483648 rect=0,0,1,1\\n|2|below 0x80000000"
  "big_hex_id|${head}control Generic id=0x80000000 rect=0,0,1,1\\n|2|below 0x80000000"
  "layer|${head}control Generic id=1 rect=0,0,1,1 layer=8\\n|2|layer above 7"
  "picture|${head}background fill=fit picture=30\\n|2|picture 30 is not in"
  "level_picture|${head}control LevelMonitor id=1 rect=0,0,1,1 picture=29\\n|2|picture 29 is not in"
  "font|${head}control Label id=1 rect=0,0,1,1 font=2\\n|2|font 2 is not in"
  "second_form|${head}form 900 set 1 size 10 10\\n|2|a second form line"
  "wrong_id|form 901 set 1 size 10 10\\n|1|listed as FRM 900"
  "fill|${head}background fill=tiled\\n|2|fill must be"
  "escape|${head}control Label id=1 rect=0,0,1,1 text=\"\\q\"\\n|2|unknown escape"
  "open_quote|${head}control Label id=1 rect=0,0,1,1 text=\"abc\\n|2|unterminated"
  "align|${head}control Label id=1 rect=0,0,1,1 align=middle\\n|2|align must be"
  "switch_mode|${head}control Switch id=1 rect=0,0,1,1 mode=5\\n|2|mode must be 0 to 4"
  "switch_flag|${head}control Switch id=1 rect=0,0,1,1 hover=1\\n|2|hover must be yes or no"
  "menu_flag|${head}control ButtonMenu id=1 rect=0,0,1,1 show-selection=1\\n|2|show-selection must be yes or no"
  "no_form|control Generic id=1 rect=0,0,1,1\\n|1|first line must be")
function(run_formcomp_900 name source)
  run_formcomp(${name} 900 "${source}")
  set(rc ${rc} PARENT_SCOPE)
  set(err "${err}" PARENT_SCOPE)
endfunction()
expect_refusals(formcomp form run_formcomp_900 ${cases})
