# Fails when a folder includes a header of a folder it may not use, so the
# layers stay layers and no two folders can come to depend on each other:
#   platform   <- document <- shared <- editing, texttools, tray <- app
#   platform   <- document <- recovery <- app
#   platform   <- uninstall
# The features never include each other, nor the main window; no library
# includes the tests, the benchmarks or the fuzz targets.
#
# Every include is read the way the compiler could find it: a quoted name
# beside the including file first ("../app/Mainform2.h" names app/), then from
# the top of the tree ("app/Mainform2.h"), and a name in angle brackets from
# the top too (<app/Mainform2.h>). Each place a name could lead to is checked,
# whether the file exists or not, so no spelling gets past. An include the
# check cannot read (a macro, a line continued) fails as well.
#
# Run as: cmake -DSOURCE_DIR=... [-DSTAMP=...] -P CheckLayers.cmake

cmake_minimum_required(VERSION 3.25)

set(allowed_platform platform)
set(allowed_document document platform)
set(allowed_shared shared document platform)
set(allowed_editing editing shared document platform)
set(allowed_texttools texttools shared document platform)
set(allowed_tray tray shared document platform)
set(allowed_recovery recovery document platform)
set(allowed_app app editing texttools tray recovery shared document platform)
set(allowed_uninstall uninstall platform)
set(libraries platform document shared editing texttools tray recovery app uninstall)
set(project_folders ${libraries} tests bench fuzz)

cmake_path(SET top NORMALIZE "${SOURCE_DIR}/")

# The folder of the tree that `path` (absolute) lies in, or "" outside it.
function(folder_of path out)
  cmake_path(SET normal NORMALIZE "${path}")
  cmake_path(IS_PREFIX top "${normal}" NORMALIZE inside)
  set(${out} "" PARENT_SCOPE)
  if(inside)
    cmake_path(RELATIVE_PATH normal BASE_DIRECTORY "${top}" OUTPUT_VARIABLE relative)
    string(REGEX MATCH "^[^/]+/" first "${relative}")
    string(REGEX REPLACE "/$" "" first "${first}")
    set(${out} "${first}" PARENT_SCOPE)
  endif()
endfunction()

set(violations "")
foreach(folder IN LISTS libraries)
  list(JOIN allowed_${folder} ", " usable)
  file(GLOB_RECURSE sources ${SOURCE_DIR}/${folder}/*.cpp ${SOURCE_DIR}/${folder}/*.h)
  foreach(source IN LISTS sources)
    file(RELATIVE_PATH name ${SOURCE_DIR} ${source})
    get_filename_component(here ${source} DIRECTORY)
    file(STRINGS ${source} includes REGEX "^[ \t]*#[ \t]*include")
    foreach(line IN LISTS includes)
      set(places "")
      if(line MATCHES "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\"")
        set(included "${CMAKE_MATCH_1}")
        if(IS_ABSOLUTE "${included}")
          list(APPEND places "${included}")
        else()
          list(APPEND places "${here}/${included}" "${SOURCE_DIR}/${included}")
        endif()
      elseif(line MATCHES "^[ \t]*#[ \t]*include[ \t]*<([^>]+)>")
        set(included "${CMAKE_MATCH_1}")
        if(IS_ABSOLUTE "${included}")
          list(APPEND places "${included}")
        else()
          list(APPEND places "${SOURCE_DIR}/${included}")
        endif()
      else()
        list(APPEND violations "${name}: ${line} (an include must name its header in \"\" or <>)")
        continue()
      endif()
      foreach(place IN LISTS places)
        folder_of("${place}" used)
        if(used IN_LIST project_folders AND NOT used IN_LIST allowed_${folder})
          list(APPEND violations "${name}: ${line} (${folder}/ may use only ${usable})")
          break()
        endif()
      endforeach()
    endforeach()
  endforeach()
endforeach()

if(violations)
  list(JOIN violations "\n  " text)
  message(FATAL_ERROR "A folder includes a folder above it or beside it:\n  ${text}")
endif()
if(STAMP)
  file(TOUCH ${STAMP})
endif()
