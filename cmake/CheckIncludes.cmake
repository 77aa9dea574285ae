# cmake -DDIR=<folder> -DOWN=<name> -DALLOWED=<folder;...> -DNO_WIDGETS=<0|1> -DSTAMP=<file>
#       -P CheckIncludes.cmake
# Fails when a source of the folder includes a header of a folder its library does not
# depend on ("folder/file.h" under src/), or, for a library without windows, a header of Qt's
# window modules named by its module path (<QtWidgets/...>, which the include path would find).
cmake_minimum_required(VERSION 3.25)
file(GLOB _files ${DIR}/*.h ${DIR}/*.cpp)
set(_errors "")
foreach(_file ${_files})
  file(STRINGS ${_file} _lines REGEX "^[ \t]*#[ \t]*include")
  foreach(_line ${_lines})
    if(_line MATCHES "#[ \t]*include[ \t]*\"([a-z]+)/")
      set(_folder ${CMAKE_MATCH_1})
      if(NOT _folder STREQUAL OWN AND NOT _folder IN_LIST ALLOWED)
        string(APPEND _errors "${_file}: ${_line} (the library does not depend on client_${_folder})\n")
      endif()
    endif()
    if(NO_WIDGETS AND _line MATCHES "#[ \t]*include[ \t]*<(QtWidgets|QtGui|QtPrintSupport)/")
      string(APPEND _errors "${_file}: ${_line} (a library without windows)\n")
    endif()
  endforeach()
endforeach()
if(_errors)
  message(FATAL_ERROR "Includes outside the library's dependencies:\n${_errors}")
endif()
file(TOUCH ${STAMP})
