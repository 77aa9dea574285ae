# Builds a new DATA.MDB: applies each numbered script (NNN_what.sql, in number order) and
# records the number of the last one in PRAGMA user_version, as the program's upgrade does.
set(version 0)
foreach(script ${SCRIPTS})
  execute_process(COMMAND ${SQLITE3} -bail ${OUT} INPUT_FILE ${script} RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "sqlite3 failed on ${script}: ${err}")
  endif()
  get_filename_component(name ${script} NAME)
  if(NOT name MATCHES "^([0-9]+)_.*\\.sql$")
    message(FATAL_ERROR "${name}: schema scripts are named NNN_what.sql")
  endif()
  math(EXPR version "${CMAKE_MATCH_1}")
endforeach()
execute_process(COMMAND ${SQLITE3} -bail ${OUT} "PRAGMA user_version = ${version};"
                RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "sqlite3 could not number ${OUT}: ${err}")
endif()
