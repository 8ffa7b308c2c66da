# Fails when a folder includes a header of a folder it may not use, so the
# layers stay layers and no two folders can come to depend on each other:
#   platform   <- document, shared <- editing, texttools, tray <- app
#   platform   <- recovery <- app
# The features never include each other, nor the main window.
# Run as: cmake -DSOURCE_DIR=... -DSTAMP=... -P CheckLayers.cmake

cmake_minimum_required(VERSION 3.25)

set(allowed_platform platform)
set(allowed_document document platform)
set(allowed_shared shared document platform)
set(allowed_editing editing shared document platform)
set(allowed_texttools texttools shared document platform)
set(allowed_tray tray shared document platform)
set(allowed_recovery recovery platform)
set(project_folders app platform document shared editing texttools tray recovery uninstall)

set(violations "")
foreach(folder platform document shared editing texttools tray recovery)
  file(GLOB sources ${SOURCE_DIR}/${folder}/*.cpp ${SOURCE_DIR}/${folder}/*.h)
  foreach(source IN LISTS sources)
    file(STRINGS ${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]+/[^\"]+\"")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[^\"]*\"([^/\"]+)/.*$" "\\1" used "${line}")
      if(used IN_LIST project_folders AND NOT used IN_LIST allowed_${folder})
        file(RELATIVE_PATH name ${SOURCE_DIR} ${source})
        list(JOIN allowed_${folder} ", " usable)
        list(APPEND violations "${name}: ${line} (${folder}/ may use only ${usable})")
      endif()
    endforeach()
  endforeach()
endforeach()

if(violations)
  list(JOIN violations "\n  " text)
  message(FATAL_ERROR "A folder includes a folder above it or beside it:\n  ${text}")
endif()
file(TOUCH ${STAMP})
