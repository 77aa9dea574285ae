# Applies each schema script to a new SQLite file.
foreach(script ${SCRIPTS})
  execute_process(COMMAND ${SQLITE3} -bail ${OUT} INPUT_FILE ${script} RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "sqlite3 failed on ${script}: ${err}")
  endif()
endforeach()
