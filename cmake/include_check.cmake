# cmake -DFILES=<list file> -P include_check.cmake: fails, naming each offender, when a C++ file of the
# project includes by a path with a ".." part or an absolute path. Such an include is found next to the
# file or at a fixed place instead of through the include directories, so it would reach a layer the
# target does not link without the build noticing.

if(NOT DEFINED FILES OR NOT EXISTS "${FILES}")
  message(FATAL_ERROR "include_check: -DFILES=<a file that lists the files to check> is required")
endif()

file(STRINGS "${FILES}" checked)
set(offences "")
foreach(file IN LISTS checked)
  if(file STREQUAL "")
    continue()
  endif()
  file(STRINGS "${file}" includes ENCODING UTF-8 REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]*).*$" "\\1" path "${line}")
    string(REPLACE "\\" "/" path "${path}")
    if(path MATCHES "(^|/)\\.\\.(/|$)" OR path MATCHES "^/")
      string(STRIP "${line}" shown)
      list(APPEND offences "${file}: ${shown}")
    endif()
  endforeach()
endforeach()

if(offences)
  list(JOIN offences "\n  " listed)
  message(FATAL_ERROR "include_check: an include by a relative \"..\" or absolute path bypasses the layers; "
                      "include \"<folder>/<header>\" of a library the target links instead:\n  ${listed}")
endif()
