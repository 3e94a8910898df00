# cmake -DCHECK=<layers.cmake> -DWORK=<scratch folder> -P layers_selftest.cmake
#
# The layer check on small planted trees: a clean tree passes; a tree with one of each kind
# of wrong include fails with each of them named by file and line, and nothing else; so does
# a tree whose core folders' links miss or exceed their includes.

cmake_minimum_required(VERSION 3.25)

if(NOT CHECK OR NOT WORK)
  message(FATAL_ERROR "usage: cmake -DCHECK=<layers.cmake> -DWORK=<scratch folder> -P layers_selftest.cmake")
endif()

set(failures 0)
macro(fail text)
  message("FAIL: ${text}")
  math(EXPR failures "${failures} + 1")
endmacro()

# put(<tree> <file> <line>...): writes a file of the tree, one argument a line
function(put tree file)
  string(JOIN "\n" text ${ARGN})
  file(WRITE "${tree}/${file}" "${text}\n")
endfunction()

# expect_reported(<output variable> <text>...): each text stands in the check's output
macro(expect_reported output)
  foreach(text ${ARGN})
    string(FIND "${${output}}" "${text}" at)
    if(at LESS 0)
      fail("not reported: ${text}")
    endif()
  endforeach()
endmacro()

function(run_check tree exceptions out_result out_output)
  set(args -DROOT=${tree})
  if(exceptions)
    list(APPEND args -DEXCEPTIONS=${exceptions})
  endif()
  if(ARGN)
    list(APPEND args -DCORE_LINKS=${ARGN})
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} ${args} -P ${CHECK} RESULT_VARIABLE result OUTPUT_VARIABLE output
                  ERROR_VARIABLE output)
  set(${out_result} ${result} PARENT_SCOPE)
  set(${out_output} "${output}" PARENT_SCOPE)
endfunction()

# ---- a clean tree: every layer over the ones below it, includes next to the file, Qt outside core
set(clean "${WORK}/clean")
file(REMOVE_RECURSE "${clean}")
put(${clean} core/base/Numbers.h "#pragma once" "#include <cstdint>")
put(${clean} core/pictures/Dib.h "#pragma once" "#include \"core/base/Numbers.h\"")
put(${clean} core/calibration/Box.h "#pragma once" "#include \"core/pictures/Dib.h\"")
put(${clean} core/formula/Formula.h "#pragma once" "#include \"core/base/Numbers.h\"")
put(${clean} core/formula/FormulaLex.cpp "#include \"Formula.h\"" "#include <vector>")
put(${clean} core/fit/Graph.h "#pragma once" "#include \"core/calibration/Box.h\"" "#include \"core/formula/Formula.h\"")
put(${clean} core/twain/Scan.h "#pragma once" "#include \"core/base/Numbers.h\"")
put(${clean} platform/Image.h "#pragma once" "#include <QImage>" "#include \"core/pictures/Dib.h\"")
put(${clean} res/Strings.h "#pragma once" "#include \"platform/Image.h\"")
put(${clean} kit/Bar.h "#pragma once" "#include <QWidget>" "#include \"res/Strings.h\"")
put(${clean} fit/FitRun.h "#pragma once" "#include \"kit/Bar.h\"" "#include \"core/fit/Graph.h\"")
put(${clean} twain/Twain.h "#pragma once" "#include \"kit/Bar.h\"")
put(${clean} view/View.h "#pragma once" "#include \"fit/FitRun.h\"")
put(${clean} view/View.cpp "#include \"view/View.h\"" "#include \"core/calibration/Zoom.h\"")
put(${clean} core/calibration/Zoom.h "#pragma once" "// #include <QWidget> in a comment is no include")
put(${clean} app/Frame.h "#pragma once" "#include \"view/View.h\"" "#include \"twain/Twain.h\"")
# the project's headers in angles, a way down through "..", and system and library headers in
# angles, none of them a project folder's
put(${clean} core/fit/Fold.cpp "#include <core/base/Numbers.h>" "#include <vector>" "#include <sane/sane.h>")
put(${clean} core/pictures/Dib.cpp "#include \"../base/Numbers.h\"" "#include \"Dib.h\"")
put(${clean} kit/Grid.cpp "#include <kit/Bar.h>" "#include <gtest/gtest.h>" "#include <QWidget>" "#include <vector>")
put(${clean} tests/test_frame.cpp "#include \"app/Frame.h\"")
# the core folders' links as the build would write them for this tree
file(WRITE "${clean}/links.txt"
     "# core folder, PUBLIC or PRIVATE, the core folder it links\n"
     "core/pictures PUBLIC core/base\n"
     "core/calibration PUBLIC core/pictures\n"
     "core/formula PUBLIC core/base\n"
     "core/fit PUBLIC core/calibration\n"
     "core/fit PUBLIC core/formula\n"
     "core/fit PRIVATE core/base\n"
     "core/twain PUBLIC core/base\n")
run_check(${clean} "" result output "${clean}/links.txt")
if(NOT result EQUAL 0)
  fail("the clean tree fails:\n${output}")
endif()

# ---- a tree with one of each fault
set(bad "${WORK}/bad")
file(REMOVE_RECURSE "${bad}")
file(COPY "${clean}/" DESTINATION "${bad}")
# core including Qt, in three spellings
put(${bad} core/fit/Svd.h "#pragma once" "#include <QString>" "#include <QtCore/qglobal.h>" "  #  include <qmath.h>")
# core including a layer above it, quoted, in angles, and through ".."
put(${bad} core/base/Geometry.h "#pragma once" "#include \"platform/Image.h\"")
put(${bad} core/base/Bits.h "#pragma once" "#include <cstdint>" "#include <view/View.h>")
put(${bad} core/calibration/Grid.cpp "#include \"../../kit/Bar.h\"")
# a climb to a header that is not in the tree (generated)
put(${bad} fit/Plot.cpp "#include <view/ui_Plot.h>")
# a climb inside the core: pictures over fit, and calibration over formula
put(${bad} core/pictures/Rows.h "#pragma once" "#include \"core/base/Numbers.h\"" "#include \"core/fit/Graph.h\"")
put(${bad} core/calibration/Points.cpp "#include \"core/formula/Formula.h\"")
# a core folder outside the order
put(${bad} core/extra/Thing.h "#pragma once")
# kit climbing to the view, after an empty line
file(WRITE "${bad}/kit/Tabs.cpp" "#include \"kit/Bar.h\"\n\n#include \"view/View.h\"\n")
# the two siblings fit and twain
put(${bad} twain/Scan.cpp "#include \"twain/Twain.h\"" "#include \"fit/FitRun.h\"")
# two files including each other, and a cycle round three
put(${bad} app/Doc.h "#pragma once" "#include \"app/DocView.h\"")
put(${bad} app/DocView.h "#pragma once" "#include \"Doc.h\"")
put(${bad} res/A.h "#pragma once" "#include \"res/B.h\"")
put(${bad} res/B.h "#pragma once" "#include \"res/C.h\"")
put(${bad} res/C.h "#pragma once" "#include \"res/A.h\"")
put(${bad} twain/Loop.h "#pragma once" "#include <twain/Ring.h>")
put(${bad} twain/Ring.h "#pragma once" "#include <twain/Loop.h>")
# a climb that the exceptions allow, and an exception that no longer happens
put(${bad} view/Print.cpp "#include \"view/View.h\"" "#include \"app/Frame.h\"")
file(WRITE "${bad}/exceptions.txt" "# known\nview/Print.cpp -> app/Frame.h\nview/View.cpp -> app/Frame.h\n")

run_check(${bad} "${bad}/exceptions.txt" result output)
if(result EQUAL 0)
  fail("the tree with wrong includes passes:\n${output}")
endif()
expect_reported(output
    "core/fit/Svd.h:2: core code includes the Qt header <QString>"
    "core/fit/Svd.h:3: core code includes the Qt header <QtCore/qglobal.h>"
    "core/fit/Svd.h:4: core code includes the Qt header <qmath.h>"
    "core/base/Geometry.h:2: core/base includes platform/Image.h of the higher layer platform"
    "core/base/Bits.h:3: core/base includes view/View.h of the higher layer view"
    "core/calibration/Grid.cpp:1: core/calibration includes kit/Bar.h of the higher layer kit"
    "fit/Plot.cpp:1: fit includes view/ui_Plot.h of the higher layer view"
    "core/pictures/Rows.h:3: core/pictures includes core/fit/Graph.h of the higher layer core/fit"
    "core/calibration/Points.cpp:1: core/calibration includes core/formula/Formula.h of the higher layer core/formula"
    "core/extra/Thing.h: its core folder has no place in the order of the core's folders"
    "kit/Tabs.cpp:3: kit includes view/View.h of the higher layer view"
    "twain/Scan.cpp:2: twain includes fit/FitRun.h of its sibling layer fit"
    "include cycle: app/Doc.h -> app/DocView.h -> app/Doc.h"
    "include cycle: res/A.h -> res/B.h -> res/C.h -> res/A.h"
    "include cycle: twain/Loop.h -> twain/Ring.h -> twain/Loop.h"
    "the allowed exception \"view/View.cpp -> app/Frame.h\" no longer happens")
foreach(text "view/Print.cpp" "core/formula/FormulaLex.cpp" "core/fit/Graph.h:" "tests/test_frame.cpp" "core/calibration/Zoom.h"
             "core/fit/Fold.cpp" "core/pictures/Dib.cpp" "kit/Grid.cpp")
  string(FIND "${output}" "${text}" at)
  if(at GREATER_EQUAL 0)
    fail("reported though allowed or right: ${text}")
  endif()
endforeach()
string(REGEX MATCHALL "\n[^\n]*:[0-9]+: " lines "\n${output}")
list(LENGTH lines count)
if(NOT count EQUAL 14)
  fail("14 findings with a line expected, ${count} reported")
endif()

# ---- a tree whose core links miss or exceed what the folders include
set(links "${WORK}/links")
file(REMOVE_RECURSE "${links}")
file(COPY "${clean}/" DESTINATION "${links}")
# a source includes a folder its folder does not link
put(${links} core/twain/Scan.cpp "#include \"core/twain/Scan.h\"" "#include <core/calibration/Box.h>")
file(WRITE "${links}/links.txt"
     "core/pictures PUBLIC core/base\n"
     "core/calibration PUBLIC core/pictures\n"
     "core/calibration PRIVATE core/formula\n" # included by none of its files
     "core/formula PUBLIC core/base\n"
     "core/fit PUBLIC core/calibration\n"
     "core/fit PRIVATE core/formula\n" # a header includes it
     "core/fit PUBLIC core/base\n"     # only a source includes it
     "core/twain PUBLIC core/base\n")
run_check(${links} "" links_result links_output "${links}/links.txt")
if(links_result EQUAL 0)
  fail("the tree with wrong core links passes:\n${links_output}")
endif()
expect_reported(links_output
    "core/twain/Scan.cpp:2: core/twain includes core/calibration, which it does not link"
    "core/fit/Graph.h:3: core/fit's header includes core/formula, which core/fit does not link PUBLIC"
    "core/fit links core/base PUBLIC, which only its sources include: PRIVATE"
    "core/calibration links core/formula, which none of its files include")
string(REGEX MATCHALL "\n[^\n]*: " lines "\n${links_output}")
list(LENGTH lines count)
if(NOT count EQUAL 4)
  fail("4 findings about the links expected, ${count} reported")
endif()

if(failures GREATER 0)
  message("---- the check said:\n${output}")
  message("---- and on the tree with wrong core links:\n${links_output}")
  message(FATAL_ERROR "${failures} failure(s)")
endif()
message("The layer check passes a clean tree and names every planted fault.")
