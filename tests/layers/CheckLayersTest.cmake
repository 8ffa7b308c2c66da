# The layer check against a small tree of its own: each way of spelling an
# include of a folder that editing/ may not use must fail the check, and the
# ways editing/ may include what lies below it must pass.
# Run as: cmake -DCHECK=.../CheckLayers.cmake -DWORK=<empty folder> -P CheckLayersTest.cmake

cmake_minimum_required(VERSION 3.25)

set(failures "")

# Runs the check over a tree whose editing/Probe.cpp holds `line`; `expect`
# is PASS or FAIL.
function(probe label line expect)
  set(tree ${WORK}/${label})
  file(REMOVE_RECURSE ${tree})
  foreach(folder platform document shared editing texttools tray recovery app uninstall tests)
    file(MAKE_DIRECTORY ${tree}/${folder})
  endforeach()
  file(WRITE ${tree}/app/Mainform2.h "#pragma once\n")
  file(WRITE ${tree}/tray/TrayCommands.h "#pragma once\n")
  file(WRITE ${tree}/shared/Command.h "#pragma once\n")
  file(WRITE ${tree}/editing/Local.h "#pragma once\n")
  file(WRITE ${tree}/editing/Probe.cpp "#include <QString>\n${line}\nint probe() { return 0; }\n")
  execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${tree} -DSTAMP=${tree}/checked -P ${CHECK}
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(expect STREQUAL "FAIL")
    if(result EQUAL 0)
      set(failures "${failures}\n  ${label}: `${line}` was let through" PARENT_SCOPE)
    elseif(NOT output MATCHES "editing/Probe.cpp")
      set(failures "${failures}\n  ${label}: refused without naming the file:\n${output}" PARENT_SCOPE)
    endif()
  elseif(NOT result EQUAL 0)
    set(failures "${failures}\n  ${label}: `${line}` was refused:\n${output}" PARENT_SCOPE)
  endif()
endfunction()

# Above: the main window.
probe(quoted-from-top "#include \"app/Mainform2.h\"" FAIL)
probe(angle-brackets "#include <app/Mainform2.h>" FAIL)
probe(quoted-parent "#include \"../app/Mainform2.h\"" FAIL)
probe(quoted-round-about "#include \"../shared/../app/Mainform2.h\"" FAIL)
probe(spaced "  #  include   \"../app/Mainform2.h\"" FAIL)
probe(absolute "#include \"${WORK}/absolute/app/Mainform2.h\"" FAIL)
# Beside: another feature, and the tests.
probe(beside-quoted "#include \"tray/TrayCommands.h\"" FAIL)
probe(beside-parent "#include \"../tray/TrayCommands.h\"" FAIL)
probe(tests "#include <tests/support/TestSupport.h>" FAIL)
# An include the check cannot read.
probe(macro "#include VN_HEADER" FAIL)

# Below, and its own folder: allowed in every spelling.
probe(own-folder "#include \"Local.h\"" PASS)
probe(own-folder-from-top "#include \"editing/Local.h\"" PASS)
probe(below-quoted "#include \"shared/Command.h\"" PASS)
probe(below-angle "#include <shared/Command.h>" PASS)
probe(below-parent "#include \"../shared/Command.h\"" PASS)
probe(system "#include <sys/stat.h>" PASS)

if(failures)
  message(FATAL_ERROR "The layer check is wrong:${failures}")
endif()
