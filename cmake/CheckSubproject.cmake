# cmake -DSOURCE=<project folder> -DWORK=<scratch folder> -P CheckSubproject.cmake
# Configures a small outer project that adds this one with add_subdirectory and checks
# that nothing the project's CMake files generate names a folder of the outer project:
# every Ninja file and every generated test file may name the outer build folder only
# inside the project's own part of it (client/), and the outer source folder not at all;
# nor may the configure step create anything of the project's in the outer build folder.
# Before that, no CMake file of the project may use the top project's folders
# (CMAKE_SOURCE_DIR, CMAKE_BINARY_DIR), which are the outer project's in such a build.
cmake_minimum_required(VERSION 3.25)

file(GLOB_RECURSE _cmake_files ${SOURCE}/CMakeLists.txt ${SOURCE}/*.cmake)
foreach(_file ${_cmake_files})
  file(RELATIVE_PATH _rel ${SOURCE} ${_file})
  # Build folders inside the source folder hold CMake files of Qt and of earlier runs.
  if(_rel MATCHES "^build")
    continue()
  endif()
  file(STRINGS ${_file} _uses REGEX "CMAKE_(SOURCE|BINARY)_DIR")
  # Comments may name them (as this file's do).
  list(FILTER _uses EXCLUDE REGEX "^[ \t]*#")
  if(_uses)
    message(FATAL_ERROR "${_rel} uses the top project's folders, which are the outer project's "
                        "when this one is a subproject (use PROJECT_SOURCE_DIR / PROJECT_BINARY_DIR):\n"
                        "${_uses}")
  endif()
endforeach()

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

# What the outer build folder may hold besides the project's client/: CMake's own files.
file(GLOB _top RELATIVE ${WORK}/build ${WORK}/build/*)
list(REMOVE_ITEM _top client CMakeFiles CMakeCache.txt build.ninja cmake_install.cmake
     CTestTestfile.cmake compile_commands.json .ninja_deps .ninja_log Testing
     DartConfiguration.tcl .qt)
if(_top)
  message(FATAL_ERROR "the configure step wrote into the outer project's build folder: ${_top}")
endif()

string(REGEX REPLACE "([][+.*()^$?|\\])" "\\\\\\1" _build_re "${WORK}/build")
file(GLOB_RECURSE _generated ${WORK}/build/*.ninja ${WORK}/build/*CTestTestfile.cmake)
foreach(_file ${_generated})
  file(READ ${_file} _text)
  file(RELATIVE_PATH _rel ${WORK}/build ${_file})
  # The outer project's own CMakeLists.txt is what reruns the configure step.
  string(REPLACE "${WORK}/outer/CMakeLists.txt" "" _text "${_text}")
  string(FIND "${_text}" "${WORK}/outer/" _at)
  if(NOT _at EQUAL -1)
    string(SUBSTRING "${_text}" ${_at} 120 _seen)
    message(FATAL_ERROR "${_rel} names the outer project's source folder: ${_seen}")
  endif()
  string(REGEX REPLACE "${_build_re}/(client|CMakeFiles|build\\.ninja|CMakeCache\\.txt|cmake_install\\.cmake|\\.ninja_[a-z]+)([^A-Za-z0-9_.-]|$)" "\\2" _text "${_text}")
  string(REGEX MATCH "${_build_re}/[^ \"\n]+" _seen "${_text}")
  if(_seen)
    message(FATAL_ERROR "${_rel} names the outer project's build folder: ${_seen}")
  endif()
endforeach()
message(STATUS "builds as a subproject")
