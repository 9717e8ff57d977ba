# Writes the source revision (40 lower-case hex digits, zeros without git) into a source file,
# touching it only when the revision changed so that a build without changes relinks nothing.
set(rev "0000000000000000000000000000000000000000")
find_program(GIT git)
if(GIT)
  execute_process(COMMAND ${GIT} -C ${SOURCE_DIR} rev-parse HEAD
    OUTPUT_VARIABLE out RESULT_VARIABLE rc OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(rc EQUAL 0 AND out MATCHES "^[0-9a-f]+$")
    string(SUBSTRING "${out}0000000000000000000000000000000000000000" 0 40 rev)
  endif()
endif()
set(text "// Generated at build time.\nnamespace tolvane::ocr { extern const char source_revision[] = \"${rev}\"; }\n")
if(EXISTS ${OUT})
  file(READ ${OUT} old)
endif()
if(NOT "${old}" STREQUAL "${text}")
  file(WRITE ${OUT} "${text}")
endif()
