# Checks the resource compiler: good sources compile, bad ones are refused with a message.
# Run by CTest: cmake -DRESCOMP=<tool> -DWORK=<folder> -P rescomp_test.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})

function(run_rescomp name strings manifest expect_ok)
  file(WRITE ${WORK}/${name}.txt "${strings}")
  file(WRITE ${WORK}/${name}.list "${manifest}")
  execute_process(
    COMMAND ${RESCOMP} --out ${WORK}/${name}.cpp --strings ${WORK}/${name}.txt
            --manifest ${WORK}/${name}.list
    RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(expect_ok AND NOT rc EQUAL 0)
    message(FATAL_ERROR "${name}: refused: ${err}")
  elseif(NOT expect_ok AND rc EQUAL 0)
    message(FATAL_ERROR "${name}: accepted bad input")
  elseif(NOT expect_ok AND NOT err MATCHES "rescomp: .+")
    message(FATAL_ERROR "${name}: no message")
  endif()
endfunction()

# A good table and one byte resource.
file(WRITE ${WORK}/blob.bin "AB")
run_rescomp(good "# comment\n20001 \"one\\n\" \"two\"\n   \"\\x41\\t\\\\\\\"\"\n\n7 \"seven\"\n"
            "PM 101 blob.bin\n# none\n" TRUE)
file(READ ${WORK}/good.cpp out)
foreach(expected
    "{7u, \"seven\", 5}"
    "{20001u, \"one\\012twoA\\011\\\\\\\"\", 11}"
    "{\"PM\", 101u, kRes0, sizeof kRes0}"
    " 65, 66,")
  string(FIND "${out}" "${expected}" at)
  if(at LESS 0)
    message(FATAL_ERROR "good: missing ${expected} in:\n${out}")
  endif()
endforeach()

run_rescomp(id_too_big "70000 \"x\"\n" "" FALSE)
run_rescomp(id_not_number "2x \"x\"\n" "" FALSE)
run_rescomp(duplicate_id "5 \"a\"\n5 \"b\"\n" "" FALSE)
run_rescomp(missing_text "5\n" "" FALSE)
run_rescomp(unquoted "5 text\n" "" FALSE)
run_rescomp(unterminated "5 \"text\n" "" FALSE)
run_rescomp(unknown_escape "5 \"a\\q\"\n" "" FALSE)
run_rescomp(short_hex "5 \"a\\x4\"\n" "" FALSE)
string(ASCII 195 164 umlaut)
run_rescomp(non_ascii "5 \"${umlaut}\"\n" "" FALSE)
run_rescomp(stray_continuation "  \"a\"\n" "" FALSE)
run_rescomp(duplicate_resource "" "PM 1 blob.bin\nPM 1 blob.bin\n" FALSE)
run_rescomp(bad_type "" "P-M 1 blob.bin\n" FALSE)
run_rescomp(missing_file "" "PM 1 absent.bin\n" FALSE)
run_rescomp(short_line "" "PM 1\n" FALSE)
