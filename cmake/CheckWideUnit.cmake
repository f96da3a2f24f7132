# Fails when the unit compiled for AVX2 defines a global or weak symbol other than its entry:
# the linker may choose any copy of a weak (inline) function, and a copy compiled for AVX2
# would then run in the four-lane code on processors without it.
# Usage: cmake -DNM=<nm> -DOBJECTS=<object files> -P CheckWideUnit.cmake
set(_obj "")
foreach(_o IN LISTS OBJECTS)
  if(_o MATCHES "WideVectorKernels\\.cpp\\.o$")
    set(_obj ${_o})
  endif()
endforeach()
if(NOT _obj)
  message(FATAL_ERROR "no object of WideVectorKernels.cpp among: ${OBJECTS}")
endif()
execute_process(COMMAND ${NM} --defined-only --extern-only -C ${_obj}
                OUTPUT_VARIABLE _out RESULT_VARIABLE _rc)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${_obj}")
endif()
string(REPLACE "\n" ";" _lines "${_out}")
set(_bad "")
foreach(_l IN LISTS _lines)
  if(_l STREQUAL "" OR _l MATCHES " kernels::vector::RegisterWideVectorKernels\\(\\)$")
    continue()
  endif()
  # Sanitizer and coverage instrumentation add symbols of their own.
  if(_l MATCHES " (__asan|__sanitizer|__sancov|__odr_asan|__tsan|___asan)")
    continue()
  endif()
  list(APPEND _bad "${_l}")
endforeach()
if(_bad)
  string(REPLACE ";" "\n  " _list "${_bad}")
  message(FATAL_ERROR "the AVX2 unit defines shared symbols:\n  ${_list}")
endif()
