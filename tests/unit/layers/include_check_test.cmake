# cmake -DCHECK=<include_check.cmake> -DWORK=<scratch folder> -P include_check_test.cmake
# Each case is one file holding one line; the check must reject it (naming the file and the line) or let
# it pass. Then two offending files in one run: both are named.

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
set(failures "")

# run_check(<result var> <output var> files...)
function(run_check result output)
  list(JOIN ARGN "\n" listed)
  file(WRITE "${WORK}/files.txt" "${listed}\n")
  execute_process(COMMAND ${CMAKE_COMMAND} -DFILES=${WORK}/files.txt -P ${CHECK}
                  RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(${result} ${code} PARENT_SCOPE)
  set(${output} "${out}${err}" PARENT_SCOPE)
endfunction()

# name | the file's line | reject or pass
set(cases
  "up a folder|#include \"../session/settings.h\"|reject"
  "down then up|#include \"page/../session/settings.h\"|reject"
  "angle brackets, spaced|  #  include <../session/settings.h>|reject"
  "backslashes|#include \"..\\\\session\\\\settings.h\"|reject"
  "absolute|#include \"/usr/include/zlib.h\"|reject"
  "a layer's header|#include \"session/settings.h\"|pass"
  "standard header|#include <vector>|pass"
  "dots inside a name|#include \"text/a..b.h\"|pass"
  "commented out|// #include \"../session/settings.h\"|pass"
  "a string, not an include|std::string path{\"../x\"}|pass")

set(index 0)
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 name)
  list(GET fields 1 line)
  list(GET fields 2 expected)
  math(EXPR index "${index} + 1")
  set(file "${WORK}/case${index}.cc")
  file(WRITE "${file}" "// ${name}\n${line}\nint x;\n")
  run_check(code out "${file}")
  if(expected STREQUAL "reject")
    string(STRIP "${line}" shown)
    string(FIND "${out}" "${file}: ${shown}" at)
    if(code EQUAL 0 OR at EQUAL -1)
      list(APPEND failures "${name}: not rejected with the file and the line (exit ${code}):\n${out}")
    endif()
  elseif(NOT code EQUAL 0)
    list(APPEND failures "${name}: rejected:\n${out}")
  endif()
endforeach()

file(WRITE "${WORK}/first.h" "#pragma once\n#include \"../a.h\"\n")
file(WRITE "${WORK}/clean.cc" "#include \"text/trim.h\"\n")
file(WRITE "${WORK}/second.cc" "#include \"x.h\"\n#include \"../../b.h\"\n")
run_check(code out "${WORK}/first.h" "${WORK}/clean.cc" "${WORK}/second.cc")
string(FIND "${out}" "${WORK}/first.h: #include \"../a.h\"" first)
string(FIND "${out}" "${WORK}/second.cc: #include \"../../b.h\"" second)
string(FIND "${out}" "clean.cc" clean)
if(code EQUAL 0 OR first EQUAL -1 OR second EQUAL -1 OR NOT clean EQUAL -1)
  list(APPEND failures "two offending files among three: not both named, or the clean one named:\n${out}")
endif()

if(failures)
  list(JOIN failures "\n" listed)
  message(FATAL_ERROR "${listed}")
endif()
message(STATUS "include check: every case as expected")
