# cmake -DSOURCE=<project folder> -DWORK=<scratch folder> -P CheckNoWidgets.cmake
# Builds a small project whose one library is declared without windows (NO_WIDGETS) through
# the project's own client_library, once with a clean source and once for each way a window
# module can creep into the core, and checks that each of those fails to configure or build
# with the reason the project's checks give, while the clean one builds.
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/proj/src/core)
file(WRITE ${WORK}/proj/CMakeLists.txt
  "cmake_minimum_required(VERSION 3.25)\n"
  "project(nowidgets LANGUAGES CXX)\n"
  "set(CMAKE_CXX_STANDARD 20)\n"
  "find_package(Qt6 6.4 REQUIRED COMPONENTS Core Widgets)\n"
  "include(\"${SOURCE}/cmake/ClientHelpers.cmake\")\n"
  "add_subdirectory(src/core)\n")

set(_case 0)
# check_case(<expect: builds|configure|build> <DEPENDS list> <include line> [<text the failure names>])
function(check_case expect depends include_line)
  math(EXPR _n "${_case} + 1")
  set(_case ${_n} PARENT_SCOPE)
  file(WRITE ${WORK}/proj/src/core/CMakeLists.txt
    "client_library(client_core NO_WIDGETS DEPENDS ${depends})\n")
  file(WRITE ${WORK}/proj/src/core/core.cpp "${include_line}\nint coreAnswer() { return 42; }\n")
  # One build folder for every case: after the first, a configure and a build take a second.
  set(_build ${WORK}/build)
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${WORK}/proj -B ${_build} -G Ninja
                  RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _err)
  set(_stage configure)
  if(_rc EQUAL 0)
    execute_process(COMMAND ${CMAKE_COMMAND} --build ${_build}
                    RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _err)
    set(_stage build)
  endif()
  set(_what "case ${_n} (DEPENDS ${depends}; ${include_line})")
  if(expect STREQUAL "builds")
    if(NOT _rc EQUAL 0)
      message(FATAL_ERROR "${_what} should build but its ${_stage} failed:\n${_out}\n${_err}")
    endif()
  else()
    if(_rc EQUAL 0)
      message(FATAL_ERROR "${_what} should fail to ${expect} but built")
    endif()
    if(NOT _stage STREQUAL expect)
      message(FATAL_ERROR "${_what} should fail to ${expect} but failed to ${_stage}:\n${_out}\n${_err}")
    endif()
    if(ARGC GREATER 3)
      # CMake folds long messages over several lines.
      string(REGEX REPLACE "[ \t\r\n]+" " " _said "${_out}${_err}")
      string(FIND "${_said}" "${ARGV3}" _at)
      if(_at EQUAL -1)
        message(FATAL_ERROR "${_what} failed without naming \"${ARGV3}\":\n${_out}\n${_err}")
      endif()
    endif()
  endif()
  message(STATUS "${_what}: ${expect}")
endfunction()

# A clean core source builds: without this the failures below could come from the setup.
check_case(builds "Qt6::Core" "#include <QString>")
# A window module named by its module path, which the core's include path would find.
check_case(build "Qt6::Core" "#include <QtWidgets/QWidget>" "a library without windows")
check_case(build "Qt6::Core" "#include <QtGui/QImage>" "a library without windows")
# A window module's class header: the core's include path does not hold it.
check_case(build "Qt6::Core" "#include <QWidget>" "QWidget")
# A header of a window library of the project.
check_case(build "Qt6::Core" "#include \"platform/formbase.h\"" "does not depend on client_platform")
# Linking a window module or a window library is refused when the project is configured.
check_case(configure "Qt6::Core;Qt6::Widgets" "#include <QString>" "library without windows")
check_case(configure "Qt6::Core;client_platform" "#include <QString>" "library without windows")
message(STATUS "the check of libraries without windows trips")
