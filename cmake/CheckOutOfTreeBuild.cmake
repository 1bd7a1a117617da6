# A build configured in a folder outside the source tree: it draws the pictures into its own
# tree, records the resource folders next to its programs, and writes nothing into the
# source tree.
#   cmake -DSOURCE=<source tree> -P CheckOutOfTreeBuild.cmake
cmake_minimum_required(VERSION 3.25)
if(NOT SOURCE)
  message(FATAL_ERROR "SOURCE is not set")
endif()

string(RANDOM LENGTH 8 tag)
set(tmp "$ENV{TMPDIR}")
if(NOT tmp)
  set(tmp /tmp)
endif()
set(work ${tmp}/vs-out-of-tree-${tag})
file(MAKE_DIRECTORY ${work})
set(marker ${work}/started)
file(TOUCH ${marker})
# Files older than the marker by a whisker still count as written before it.
execute_process(COMMAND sleep 1)

function(fail why)
  file(REMOVE_RECURSE ${work})
  message(FATAL_ERROR ${why})
endfunction()

set(bin ${work}/build)
execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${bin} -G Ninja -DCMAKE_BUILD_TYPE=Debug
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
  fail("configure failed:\n${out}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${bin} --target app-images -j 3
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
  fail("building the pictures failed:\n${out}")
endif()

file(GLOB pictures ${bin}/resources/images/*.png)
list(LENGTH pictures count)
if(count LESS 10)
  fail("the pictures are not in the build tree (${count} found in ${bin}/resources/images)")
endif()
foreach(program_dir ${bin} ${bin}/tools/app-gallery ${bin}/tests)
  set(record ${program_dir}/vesparin-resources.json)
  if(NOT EXISTS ${record})
    fail("no ${record}")
  endif()
  file(READ ${record} text)
  string(JSON resources GET "${text}" resources)
  string(JSON generated GET "${text}" generated)
  if(NOT resources STREQUAL "${SOURCE}/resources" OR NOT generated STREQUAL "${bin}/resources")
    fail("${record} records ${resources} and ${generated}")
  endif()
endforeach()

# Nothing new where a build would put it: the resources and the top folder (a developer
# editing sources meanwhile is not the build writing).
execute_process(COMMAND find ${SOURCE} ( -path ${SOURCE}/build -o -path ${SOURCE}/.git
  -o -path ${SOURCE}/.cache -o ( -path "${SOURCE}/*/*" -a -not -path "${SOURCE}/resources/*" ) ) -prune
  -o -newer ${marker} -type f -print
  OUTPUT_VARIABLE written RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  fail("cannot list the source tree")
endif()
if(written)
  fail("the build wrote into the source tree:\n${written}")
endif()
file(REMOVE_RECURSE ${work})
