# client_library(<target> [NO_WIDGETS] [DEPENDS <targets>...])
# One static library per source folder, from every .cpp/.h in that folder.
# Includes name their folder ("base/gbk.h"): the public include path is src/.
# A folder without sources yet becomes an INTERFACE target so the chain of
# dependencies stays the same while subsystems are filled in.
# The build checks that the folder includes headers only of the libraries named
# in DEPENDS (client_<folder>). NO_WIDGETS marks a library of the core: it may
# depend on no window library or Qt window module, and including one fails.
set(CLIENT_WINDOW_LIBRARIES Qt6::Gui Qt6::Widgets Qt6::PrintSupport client_platform client_ui
    client_app client_accounts client_lookup client_catalogue client_messaging client_orders
    client_content client_wiring)
function(client_library target)
  cmake_parse_arguments(ARG "NO_WIDGETS" "" "DEPENDS" ${ARGN})
  set(_allowed "")
  foreach(_dep ${ARG_DEPENDS})
    if(ARG_NO_WIDGETS AND _dep IN_LIST CLIENT_WINDOW_LIBRARIES)
      message(FATAL_ERROR "${target} is a library without windows and cannot depend on ${_dep}")
    endif()
    if(_dep MATCHES "^client_(.+)$")
      list(APPEND _allowed ${CMAKE_MATCH_1})
    endif()
  endforeach()
  file(GLOB _sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB _headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  file(GLOB _resources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
  if(_sources)
    add_library(${target} STATIC ${_sources} ${_headers} ${_resources})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${target} PUBLIC ${ARG_DEPENDS})
    set_target_properties(${target} PROPERTIES AUTORCC ON AUTORCC_OPTIONS "--format-version;1")
    client_rerun_moc_on_new_headers(${target} "${_headers}")
    get_filename_component(_own ${CMAKE_CURRENT_SOURCE_DIR} NAME)
    set(_stamp ${CMAKE_CURRENT_BINARY_DIR}/${target}_includes.stamp)
    set(_no_widgets 0)
    if(ARG_NO_WIDGETS)
      set(_no_widgets 1)
    endif()
    add_custom_command(
      OUTPUT ${_stamp}
      COMMAND ${CMAKE_COMMAND} -DDIR=${CMAKE_CURRENT_SOURCE_DIR} -DOWN=${_own}
              "-DALLOWED=${_allowed}" -DNO_WIDGETS=${_no_widgets} -DSTAMP=${_stamp}
              -P ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/CheckIncludes.cmake
      DEPENDS ${_sources} ${_headers} ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/CheckIncludes.cmake
      COMMENT "Checking the includes of ${target}"
      VERBATIM)
    target_sources(${target} PRIVATE ${_stamp})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${target} INTERFACE ${ARG_DEPENDS})
  endif()
endfunction()

# client_tests(<link targets>...)
# Every tst_*.cpp in the current folder becomes one QtTest executable registered
# with CTest, run headless with its own XDG folders under the build tree. A
# tst_wm_*.cpp runs on its own Xvfb display under a window manager
# (scripts/with-wm.sh).
function(client_tests)
  file(GLOB _tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tst_*.cpp)
  get_filename_component(_dir ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  foreach(_src ${_tests})
    get_filename_component(_name ${_src} NAME_WE)
    set(_exe ${_dir}_${_name})
    add_executable(${_exe} ${_src})
    target_link_libraries(${_exe} PRIVATE ${ARGN})
    client_use_qttest(${_exe} PRIVATE)
    # The tests copy help.chm out of the build's program folder and DATA.MDB from the
    # freshly built template.
    add_dependencies(${_exe} client_data)
    set_target_properties(${_exe} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)
    set(_xdg ${PROJECT_BINARY_DIR}/test-xdg/${_exe})
    file(MAKE_DIRECTORY ${_xdg}/config ${_xdg}/data ${_xdg}/cache ${_xdg}/runtime)
    file(CHMOD ${_xdg}/runtime DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
    # tst_wm_*: stacking, focus and placement need a real X server and window manager.
    if(_name MATCHES "^tst_wm_")
      add_test(NAME ${_exe} COMMAND ${PROJECT_SOURCE_DIR}/scripts/with-wm.sh $<TARGET_FILE:${_exe}>)
      set(_platform xcb)
    else()
      add_test(NAME ${_exe} COMMAND ${_exe})
      set(_platform offscreen)
    endif()
    # The time bound only stops a hung test: on a machine loaded by parallel builds the
    # heavier window tests take minutes, and a tighter bound fails them for being slow.
    set_tests_properties(${_exe} PROPERTIES
      TIMEOUT 900
      ENVIRONMENT "QT_QPA_PLATFORM=${_platform};XDG_CONFIG_HOME=${_xdg}/config;XDG_DATA_HOME=${_xdg}/data;XDG_CACHE_HOME=${_xdg}/cache;XDG_RUNTIME_DIR=${_xdg}/runtime;CLIENT_BIN_DIR=${PROJECT_BINARY_DIR}/bin;CLIENT_DB_TEMPLATE=${DATA_MDB_TEMPLATE};CLIENT_SOURCE_DIR=${PROJECT_SOURCE_DIR};ASAN_OPTIONS=detect_leaks=0")
  endforeach()
endfunction()

# client_use_qttest(<target> <PUBLIC|PRIVATE>)
# QtTest's headers and library without the definitions Qt6::Test carries (the
# absolute source and build folders), which would make every test's compile
# line differ between two clones and defeat ccache.
function(client_use_qttest target scope)
  target_link_libraries(${target} ${scope} $<LINK_ONLY:Qt6::Test>)
  target_include_directories(${target} SYSTEM ${scope}
                             $<TARGET_PROPERTY:Qt6::Test,INTERFACE_INCLUDE_DIRECTORIES>)
  target_compile_definitions(${target} ${scope} QT_TESTLIB_LIB)
endfunction()

# client_rerun_moc_on_new_headers(<target> <headers>)
# Ninja reruns a target's moc step only when a file moc already read changes,
# so a header added later (a new class, a merge) would never be moc'ed and the
# link fails on its missing vtable. When the folder's list of headers differs
# from the last configure, the moc step's stamp is removed so that it runs.
function(client_rerun_moc_on_new_headers target headers)
  set(_list_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_headers.txt)
  set(_old "")
  if(EXISTS ${_list_file})
    file(READ ${_list_file} _old)
  endif()
  if(NOT _old STREQUAL "${headers}")
    file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/timestamp)
    file(WRITE ${_list_file} "${headers}")
  endif()
endfunction()
