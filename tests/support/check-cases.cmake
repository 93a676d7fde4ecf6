# Run after a test binary whose cases have ctest entries of their own is built: the binary's own list of
# cases must be the list the entries were made from, so that no case goes unrun and no entry runs nothing.
# -DPROGRAM=<test binary> [-DEMULATOR=<command that runs it>] -DCASES=<Suite.Test;...>
execute_process(COMMAND ${EMULATOR} ${PROGRAM} --gtest_list_tests OUTPUT_VARIABLE listing RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${PROGRAM} --gtest_list_tests failed: ${failed}")
endif()
# The listing: "Suite." lines, each followed by its "  Test" lines (either may carry a "  # ..." comment).
string(REPLACE ";" "," listing "${listing}")
string(REPLACE "\r" "" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(listed)
set(suite)
foreach(line ${lines})
  string(REGEX REPLACE "  #.*" "" line "${line}")
  if(line MATCHES "^([A-Za-z0-9_/]+)\\.$")
    set(suite ${CMAKE_MATCH_1})
  elseif(line MATCHES "^  ([A-Za-z0-9_/]+)$")
    list(APPEND listed ${suite}.${CMAKE_MATCH_1})
  endif()
endforeach()
set(missing ${listed})
list(REMOVE_ITEM missing ${CASES})
set(absent ${CASES})
list(REMOVE_ITEM absent ${listed})
if(missing OR absent)
  message(FATAL_ERROR "${PROGRAM}: its ctest entries do not match its cases; no entry runs: ${missing}; "
                      "an entry names a case it does not have: ${absent}")
endif()
