# Fails when a folder includes a file of a folder above it, or when code outside a test
# includes test support.
#
#   cmake -DSOURCE_DIR=<root> -P cmake/CheckLayers.cmake
#
# The folders in layer order, lowest first; a file may include files of its own folder and of
# folders listed before it. A file belongs to the longest listed folder its path starts with.
# Every include names its file from the source root ("engine/TModulMem.h"); an include without
# a known folder is an error too, so no relative path can step around the order.
cmake_minimum_required(VERSION 3.25)

set(QUORBEL_LAYERS
  platform
  base
  qb
  io
  resources
  structure/catalogue
  structure/ui-records
  structure
  structure/definitions
  structure/commands
  structure/files
  engine
  kernels/bodies
  kernels/scalar
  kernels/events
  kernels/sample
  kernels/vector
  xj/dsp
  xj
  control
  audiofiles
  wka
  pxg
  panel  # below app: the shell opens panels and registers their types at start-up
  osc  # below app: the application shell installs OSC networking at start-up
  akai  # below app: the application shell installs the disc library at start-up
  app/program  # below the shell and the dialogs: the headless program
  app
  plugin
  tools
  bench)

# Includes of a higher folder that wait for a move already under way: "file|include" pairs.
# The check reports them and passes; any other upward include fails.
set(QUORBEL_LAYER_PENDING
  # The headless program starts the window run and names the device items of the menu; its
  # tests start the program through the shell's start-up, as the executable does.
  "app/program/Devices_test.cpp|app/shell/Startup.h"
  "app/program/PlaybackFiles_test.cpp|app/shell/Startup.h"
  "app/program/Program.cpp|app/shell/Startup.h"
  "app/program/ProgramAudio.cpp|app/shell/MainMenu.h"
  "app/program/ProgramAudio_test.cpp|app/shell/Startup.h"
  "app/program/ProgramRun_test.cpp|app/shell/Startup.h"
  "app/program/Render_test.cpp|app/shell/Startup.h"
)

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "CheckLayers: SOURCE_DIR not given")
endif()

# The rank of the longest listed folder that DIR is or lies in, or -1.
function(_layer_of DIR OUT)
  set(_best -1)
  set(_bestlen 0)
  set(_i 0)
  foreach(_layer IN LISTS QUORBEL_LAYERS)
    string(LENGTH "${_layer}" _len)
    if(("${DIR}/" MATCHES "^${_layer}/") AND _len GREATER _bestlen)
      set(_best ${_i})
      set(_bestlen ${_len})
    endif()
    math(EXPR _i "${_i} + 1")
  endforeach()
  set(${OUT} ${_best} PARENT_SCOPE)
endfunction()

file(GLOB_RECURSE _files RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*.h ${SOURCE_DIR}/*.cpp)
set(_errors "")
set(_pending "")
foreach(_file IN LISTS _files)
  if(_file MATCHES "^(build|\\.)")
    continue()
  endif()
  get_filename_component(_dir ${_file} DIRECTORY)
  _layer_of("${_dir}" _own)
  if(_own EQUAL -1)
    continue()
  endif()
  list(GET QUORBEL_LAYERS ${_own} _ownname)
  set(_istest FALSE)
  # Tests, benchmarks, test support, and the display tests' probes (tools/window_probe, never
  # shipped) may use test support.
  if(_file MATCHES "(_test\\.cpp|_bench\\.cpp|TestSupport\\.h)$" OR _file MATCHES "^tools/window_probe/")
    set(_istest TRUE)
  endif()
  file(STRINGS ${SOURCE_DIR}/${_file} _lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(_line IN LISTS _lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*$" "\\1" _inc "${_line}")
    if(_inc MATCHES "TestSupport\\.h$" AND NOT _istest)
      string(APPEND _errors "  ${_file}: shipped code includes test support \"${_inc}\"\n")
    endif()
    get_filename_component(_incdir "${_inc}" DIRECTORY)
    _layer_of("${_incdir}" _theirs)
    if(_theirs EQUAL -1 OR _inc MATCHES "(^|/)\\.\\.?/")
      string(APPEND _errors "  ${_file}: \"${_inc}\" does not name a file from the source root\n")
    elseif(_theirs GREATER _own)
      list(GET QUORBEL_LAYERS ${_theirs} _theirname)
      if("${_file}|${_inc}" IN_LIST QUORBEL_LAYER_PENDING)
        string(APPEND _pending "  ${_file}: \"${_inc}\" (${_ownname} -> ${_theirname})\n")
      else()
        string(APPEND _errors "  ${_file}: includes \"${_inc}\" of ${_theirname}, a folder above ${_ownname}\n")
      endif()
    endif()
  endforeach()
endforeach()

if(_pending)
  message(STATUS "Upward includes waiting for a move under way:\n${_pending}")
endif()
if(_errors)
  message(FATAL_ERROR "Folder layering broken:\n${_errors}")
endif()
message(STATUS "Folder layering holds")
