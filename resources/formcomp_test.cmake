# Checks the form compiler: a good source compiles to the expected record, bad sources are
# refused with file:line and a non-zero exit.
# Run by CTest: cmake -DFORMCOMP=<tool> -DFONTSTRIP=<tool> -DFACES=<folders> -DWORK=<folder> -P formcomp_test.cmake
include(${CMAKE_CURRENT_LIST_DIR}/tool_test_common.cmake)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
file(WRITE ${WORK}/pictures.txt "28 28.tga nine=4,4,4,4\n201 201.tga frames=10 layout=side\n30 30.tga sets=1000\n\
200 200.tga frames=4 nine=3,3,3,3\n")
# The stretched pictures' frames are measured from their files: the program's own.
file(COPY ${CMAKE_CURRENT_LIST_DIR}/pictures/28.tga ${CMAKE_CURRENT_LIST_DIR}/pictures/200.tga DESTINATION ${WORK})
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

# A value field and a strip selector: the value field's version 3, look, range, format, flags,
# drag mode, sensitivity, stepping and display mode; the selector's version 12, picture,
# background, range, steps, four flags, drag mode, sensitivity, margin, centre, wrap, fine
# factor, default value and reset mode.
run_formcomp(fields 900 "form 900 set 1 size 10 10\ncontrol ValueEdit id=4 rect=0,0,40,12 min=-1.5 max=20000 \
format=\"%5.1f\" drag=log sensitivity=0.01 stepping=yes mode=note\n  look text=\"C3\"\n\
control Selector id=5 rect=0,0,32,32 picture=201 strip=yes steps=127 max=127 drag=rotary centre=3,4 wrap=yes \
reset=2 default=64\n")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "fields: refused: ${err}")
endif()
expect_hex(${WORK}/fields.frm
  "04000000 01000000 01000000 b0b0b0ff 01000000 00000000 0a000000 0a000000 02000000
   01000000 04000000 09000000 56616c7565456469 74 00000000
   06000000 00000000 00000000 28000000 0c000000 01 00000000 03000000
   03000000 02000000 01000000 01000000 b0b0b0ff 01000000 00000000 01000000 01000000 00000000
   00000000 00000000 02000000 4333 01000000 01000000 01000000 01000000
   0000c0bf 00409c46 05000000 25352e3166 00 00 02000000 0ad7233c 01 02000000
   01000000 05000000 08000000 53656c6563746f72 00000000
   06000000 00000000 00000000 20000000 20000000 01 00000000 03000000
   0c000000 01000000 c9000000 01000000 00000000 b0b0b0ff 01000000 00000000
   00000000 0000fe42 7f000000 01 01 00 00 02000000 0000803f 08000000 03000000 04000000 01
   cdcc4c3e 00008042 02000000")

# A list and a tree: the list's version 9, header look (from the header- keys), cell look, mode,
# gaps, colours, grid, icon strips, sortable and highlight behind text; the tree's type name with
# its blank, version 4, multiple selection, gaps, indent, icon strip, colours, extra flag, 1 and
# the font.
run_formcomp(views 900 "form 900 set 1 size 10 10\ncontrol List id=4 rect=0,0,40,30 mode=2 icons=201 header-font=1 \
grid=yes sortable=no selected=#80102030\n  look font=1 insets=2,2,1,1\n\
control TreeView id=5 rect=0,0,30,30 multiple=yes font=1 indent=6 icons=201\n")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "views: refused: ${err}")
endif()
expect_hex(${WORK}/views.frm
  "04000000 01000000 01000000 b0b0b0ff 01000000 00000000 0a000000 0a000000 02000000
   01000000 04000000 04000000 4c697374 00000000
   06000000 00000000 00000000 28000000 1e000000 01 00000000 03000000
   09000000
   02000000 01000000 01000000 b0b0b0ff 01000000 00000000 01000000 01000000 01000000 00000000 00000000
   00000000 01000000 01000000 01000000 01000000
   02000000 01000000 01000000 b0b0b0ff 01000000 00000000 01000000 01000000 01000000 00000000 00000000
   00000000 02000000 02000000 01000000 01000000
   02000000 03000000 02000000 01000000 e0d0d0ff 616851ff 30201080 80000080 000000c0 01 808080ff
   c9000000 00000000 00 00
   01000000 05000000 09000000 5472656520566965 77 00000000
   06000000 00000000 00000000 1e000000 1e000000 01 00000000 03000000
   04000000 01 01000000 03000000 06000000 c9000000 e0d0d0ff 616851ff ffffff80 00008080 00 01000000 01000000")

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
  "value_mode|${head}control ValueEdit id=1 rect=0,0,1,1 mode=hex\\n|2|mode must be decimal, integer, note or channel"
  "value_drag|${head}control ValueEdit id=1 rect=0,0,1,1\\n  look text=\"a\"\\n  drag=spin\\n|4|drag must be none, linear or log"
  "value_number|${head}control ValueEdit id=1 rect=0,0,1,1 max=1e99\\n|2|max must be a number"
  "value_word|${head}control ValueEdit id=1 rect=0,0,1,1 sensitivity=fast\\n|2|sensitivity must be a number"
  "value_key|${head}control ValueEdit id=1 rect=0,0,1,1 steps=3\\n|2|unknown key steps"
  "selector_drag|${head}control Selector id=1 rect=0,0,1,1 drag=spin\\n|2|drag must be relative, absolute or rotary"
  "selector_reset|${head}control Selector id=1 rect=0,0,1,1 reset=5\\n|2|reset must be 0 to 4"
  "selector_steps|${head}control Selector id=1 rect=0,0,1,1 steps=0\\n|2|steps must be 1 or more"
  "selector_centre|${head}control Selector id=1 rect=0,0,1,1 centre=3\\n|2|centre takes x,y"
  "selector_picture|${head}control Selector id=1 rect=0,0,1,1 picture=30\\n|2|picture 30 is not in"
  "selector_flag|${head}control Selector id=1 rect=0,0,1,1 wrap=1\\n|2|wrap must be yes or no"
  "list_mode|${head}control List id=1 rect=0,0,1,1 mode=3\\n|2|mode must be 0 to 2"
  "list_icons|${head}control List id=1 rect=0,0,1,1\\n  icons=30\\n|3|picture 30 is not in"
  "list_header_font|${head}control List id=1 rect=0,0,1,1 header-font=2\\n|2|font 2 is not in"
  "list_flag|${head}control List id=1 rect=0,0,1,1 grid=1\\n|2|grid must be yes or no"
  "list_colour|${head}control List id=1 rect=0,0,1,1 band=red\\n|2|colour"
  "list_key|${head}control List id=1 rect=0,0,1,1 columns=3\\n|2|unknown key columns"
  "tree_font|${head}control TreeView id=1 rect=0,0,1,1 font=2\\n|2|font 2 is not in"
  "tree_flag|${head}control TreeView id=1 rect=0,0,1,1 multiple=2\\n|2|multiple must be yes or no"
  "tree_gap|${head}control TreeView id=1 rect=0,0,1,1 indent=wide\\n|2|indent"
  "tree_key|${head}control TreeView id=1 rect=0,0,1,1 mode=2\\n|2|unknown key mode"
  "tree_spaced|${head}control Tree View id=1 rect=0,0,1,1\\n|2|unknown class Tree"
  "menu_flag|${head}control ButtonMenu id=1 rect=0,0,1,1 show-selection=1\\n|2|show-selection must be yes or no"
  "no_form|control Generic id=1 rect=0,0,1,1\\n|1|first line must be")
function(run_formcomp_900 name source)
  run_formcomp(${name} 900 "${source}")
  set(rc ${rc} PARENT_SCOPE)
  set(err "${err}" PARENT_SCOPE)
endfunction()
expect_refusals(formcomp form run_formcomp_900 ${cases})

# A text field: the common record, then version 4 and its look.
run_formcomp(text 900 "form 900 set 1 size 10 10\ncontrol TextEdit id=6 rect=0,0,60,16\n\
  look fill=colour colour=#FFFFFFFF font=1 insets=2,2,1,1 text=\"Name\"\n")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "text: refused: ${err}")
endif()
expect_hex(${WORK}/text.frm
  "04000000 01000000 01000000 b0b0b0ff 01000000 00000000 0a000000 0a000000 01000000
   01000000 06000000 08000000 5465787445646974 00000000
   06000000 00000000 00000000 3c000000 10000000 01 00000000 03000000
   04000000 02000000 01000000 01000000 ffffffff 01000000 00000000 01000000 01000000 01000000
   00000000 00000000 04000000 4e616d65 02000000 02000000 01000000 01000000")
set(text_cases
  "text_key|${head}control TextEdit id=1 rect=0,0,1,1 multi-line=yes\\n|2|unknown key multi-line"
  "text_font|${head}control TextEdit id=1 rect=0,0,1,1\\n  look font=2\\n|3|font 2 is not in"
  "text_align|${head}control TextEdit id=1 rect=0,0,1,1 align=centre\\n|2|align must be")
expect_refusals(formcomp form run_formcomp_900 ${text_cases})

# A sub-form control names a form of its own set: the form itself or one of the --forms list.
file(WRITE ${WORK}/sub/forms.list "# the program's forms\nFRM 901 one.form\nFRM 902 other.form\nPM 101 demo.ens\n")
file(WRITE ${WORK}/sub/one.form "# set 1\nform 901 set 1 size 10 10\n")
file(WRITE ${WORK}/sub/other.form "form 902 set 1000 size 10 10\n")
function(run_formcomp_forms name source)
  file(WRITE ${WORK}/${name}.form "${source}")
  execute_process(
    COMMAND ${FORMCOMP} --source ${WORK}/${name}.form --id 900 --pictures ${WORK}/pictures.txt
            --fonts ${WORK}/fonts.txt --out ${WORK}/${name}.frm --forms ${WORK}/sub/forms.list
    RESULT_VARIABLE rc ERROR_VARIABLE err)
  set(rc ${rc} PARENT_SCOPE)
  set(err "${err}" PARENT_SCOPE)
endfunction()
# The common record, then version 1, the form type name and the form id.
run_formcomp_forms(subform "form 900 set 1 size 10 10\ncontrol SubForm id=4 rect=1,2,11,12 formtype=\"Pane\" form=901\n\
control SubForm id=5 rect=0,0,1,1 form=900\ncontrol SubForm id=6 rect=0,0,1,1\n")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "subform: refused: ${err}")
endif()
expect_hex(${WORK}/subform.frm
  "04000000 01000000 01000000 b0b0b0ff 01000000 00000000 0a000000 0a000000 03000000
   01000000 04000000 07000000 537562466f726d 00000000
   06000000 01000000 02000000 0b000000 0c000000 01 00000000 03000000
   01000000 04000000 50616e65 85030000
   01000000 05000000 07000000 537562466f726d 00000000
   06000000 00000000 00000000 01000000 01000000 01 00000000 03000000
   01000000 00000000 84030000
   01000000 06000000 07000000 537562466f726d 00000000
   06000000 00000000 00000000 01000000 01000000 01 00000000 03000000
   01000000 00000000 00000000")
set(subform_cases
  "subform_other_set|${head}control SubForm id=1 rect=0,0,1,1 form=902\\n|2|form 902 is not a form of set 1"
  "subform_unknown|${head}control SubForm id=1 rect=0,0,1,1\\n  form=903\\n|3|form 903 is not a form of set 1"
  "subform_key|${head}control SubForm id=1 rect=0,0,1,1 text=\"x\"\\n|2|unknown key text")
expect_refusals(formcomp form run_formcomp_forms ${subform_cases})
# Without a list only the form itself is known.
run_formcomp(subform_nolist 900 "form 900 set 1 size 10 10\ncontrol SubForm id=1 rect=0,0,1,1 form=901\n")
if(rc EQUAL 0 OR NOT err MATCHES "form 901 is not a form of set 1 \\(no --forms list given\\)")
  message(FATAL_ERROR "subform_nolist: expected a refusal, got ${rc}: ${err}")
endif()
# A list naming a form source that is not there is refused with the list's name for it.
file(WRITE ${WORK}/sub/missing.list "FRM 903 gone.form\n")
file(WRITE ${WORK}/subform_missing.form "form 900 set 1 size 10 10\n")
execute_process(
  COMMAND ${FORMCOMP} --source ${WORK}/subform_missing.form --id 900 --pictures ${WORK}/pictures.txt
          --fonts ${WORK}/fonts.txt --out ${WORK}/subform_missing.frm --forms ${WORK}/sub/missing.list
  RESULT_VARIABLE rc ERROR_VARIABLE err)
if(rc EQUAL 0 OR NOT err MATCHES "sub/gone.form: cannot open")
  message(FATAL_ERROR "subform_missing: expected a refusal, got ${rc}: ${err}")
endif()

# Captions must fit their controls in their fonts as fontstrip renders them: the cell height and
# the drawn width, inside the rectangle less the look's insets.
execute_process(
  COMMAND ${FONTSTRIP} --table ${WORK}/fonts.txt --faces ${FACES} --out-dir ${WORK}/strips
          --manifest ${WORK}/strips/fonts.manifest
  RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "fontstrip for the fit cases: ${err}")
endif()
function(run_formcomp_fit name source)
  file(WRITE ${WORK}/${name}.form "${source}")
  execute_process(
    COMMAND ${FORMCOMP} --source ${WORK}/${name}.form --id 900 --pictures ${WORK}/pictures.txt
            --fonts ${WORK}/fonts.txt --out ${WORK}/${name}.frm --font-manifest ${WORK}/strips/fonts.manifest
    RESULT_VARIABLE rc ERROR_VARIABLE err)
  set(rc ${rc} PARENT_SCOPE)
  set(err "${err}" PARENT_SCOPE)
endfunction()
# Font 1 (DejaVu Sans at 11 px) has a cell of 14 rows.
set(fit_cases
  "fit_low|${head}control Label id=1 rect=0,0,200,15\\n  look font=1 text=\"Sample Rate\"\\n|3|font 1 draws it"
  "fit_insets|${head}control Label id=1 rect=0,0,200,16 font=1 insets=1,1,2,1 text=\"CPU\"\\n|2|in a text area of 198 x 13"
  "fit_narrow|${head}control Label id=1 rect=0,0,30,20 font=1 text=\"Sample Rate\"\\n|2|caption \"Sample Rate\" does not fit"
  "fit_switch|${head}control Switch id=1 rect=0,0,20,20\\n  look fill=none font=1 text=\"Wiring\"\\n|3|does not fit"
  "fit_menu|${head}control ButtonMenu id=1 rect=0,0,20,20 font=1 text=\"Random\" items=\"a\"\\n|2|does not fit"
  "fit_nofont|${head}control Label id=1 rect=0,0,200,20 text=\"CPU\"\\n|2|has no font"
  "fit_field|${head}control ValueEdit id=1 rect=0,0,200,14\\n  look font=1 text=\"\"\\n|3|ValueEdit is lower than its font")
expect_refusals(formcomp form run_formcomp_fit ${fit_cases})
# Every caption that does not fit is named, not only the first.
run_formcomp_fit(fit_all "form 900 set 1 size 10 10\ncontrol Label id=1 rect=0,0,9,20 font=1 text=\"Output\"\n\
control Label id=2 rect=0,0,200,20 font=1 text=\"fits\"\ncontrol Label id=3 rect=0,0,200,9 font=1 text=\"Rate\"\n")
if(rc EQUAL 0 OR NOT err MATCHES "fit_all.form:2: caption \"Output\"" OR NOT err MATCHES "fit_all.form:4: caption \"Rate\""
   OR err MATCHES "\"fits\"")
  message(FATAL_ERROR "fit_all: expected lines 2 and 4 refused, got ${rc}: ${err}")
endif()
# A rectangle exactly as large as the drawn text takes it: the width the refusal names, 14 rows.
if(NOT err MATCHES "draws it ([0-9]+) x 14")
  message(FATAL_ERROR "fit_all: no drawn size in ${err}")
endif()
math(EXPR right "${CMAKE_MATCH_1} + 2")
run_formcomp_fit(fit_exact "form 900 set 1 size 10 10\ncontrol Label id=1 rect=0,0,${right},16 font=1 text=\"Output\"\n\
control Label id=2 rect=0,0,${CMAKE_MATCH_1},14 font=1 insets=0,0,0,0 align=centre,centre text=\"Output\"\n")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "fit_exact: refused: ${err}")
endif()
# A stretched button picture draws a frame two pixels wide (picture 200): a caption that fits
# the insets of 1 but crosses that frame is refused; two pixels more take it.
run_formcomp_fit(fit_frame "form 900 set 1 size 10 10\ncontrol Switch id=1 rect=0,0,${right},20\n\
  look fill=fit picture=200 font=1 text=\"Output\"\n")
if(rc EQUAL 0 OR NOT err MATCHES "fit_frame.form:3: caption \"Output\" does not fit")
  message(FATAL_ERROR "fit_frame: expected the caption crossing the frame refused, got ${rc}: ${err}")
endif()
math(EXPR framed "${right} + 2")
run_formcomp_fit(fit_framed "form 900 set 1 size 10 10\ncontrol Switch id=1 rect=0,0,${framed},20\n\
  look fill=fit picture=200 font=1 text=\"Output\"\n")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "fit_framed: refused: ${err}")
endif()
