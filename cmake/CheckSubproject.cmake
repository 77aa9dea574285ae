# cmake -DSOURCE=<project folder> -DWORK=<scratch folder> -P CheckSubproject.cmake
# Configures a small outer project that adds this one with add_subdirectory and
# checks that every folder the generated build names inside the project lies
# in the project's own source or build folder, never in the outer project's.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/outer)
file(WRITE ${WORK}/outer/CMakeLists.txt
  "cmake_minimum_required(VERSION 3.25)\n"
  "project(outer LANGUAGES CXX)\n"
  "enable_testing()\n"
  "add_subdirectory(\"${SOURCE}\" client)\n")
execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${WORK}/outer -B ${WORK}/build -G Ninja
          -DCLIENT_BENCH=OFF -DCLIENT_SANITIZE=OFF
  RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _err)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "the project does not configure inside another:\n${_out}\n${_err}")
endif()
file(READ ${WORK}/build/build.ninja _ninja)
foreach(_folder src data scripts cmake portal)
  string(FIND "${_ninja}" "${WORK}/outer/${_folder}" _at)
  if(NOT _at EQUAL -1)
    message(FATAL_ERROR "the build looks for the project's ${_folder}/ in the outer project")
  endif()
endforeach()
file(READ ${WORK}/build/client/CTestTestfile.cmake _tests)
string(FIND "${_tests}" "${WORK}/build/bin" _at)
if(NOT _at EQUAL -1)
  message(FATAL_ERROR "the tests look for the programs in the outer project's build folder")
endif()
message(STATUS "builds as a subproject")
