# cmake -DPROGRAM=file -DPATTERN=regex -DEXPECT=absent|present -P test_symbols.cmake
# Checks the program's symbols (demangled) against the pattern: the test tools' code must stay out of the
# program, and the same pattern must find it in the tools themselves, or the check would prove nothing.
execute_process(COMMAND nm -C ${PROGRAM} OUTPUT_VARIABLE symbols ERROR_VARIABLE errors RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "nm could not read ${PROGRAM}: ${errors}")
endif()
string(REGEX MATCHALL "[^\n]*(${PATTERN})[^\n]*" found "${symbols}")
list(LENGTH found count)
if(EXPECT STREQUAL "absent" AND count GREATER 0)
  list(SUBLIST found 0 10 shown)
  list(JOIN shown "\n" shown)
  message(FATAL_ERROR "${PROGRAM} holds ${count} symbols matching ${PATTERN}, among them:\n${shown}")
elseif(EXPECT STREQUAL "present" AND count EQUAL 0)
  message(FATAL_ERROR "no symbol of ${PROGRAM} matches ${PATTERN}")
endif()
