# Test helpers shared by every folder.
#
# Windows tests are GoogleTest programs run under Wine through CMAKE_CROSSCOMPILING_EMULATOR
# (tests/support/wine-run.sh), in a Wine prefix of the build tree that the harness creates once.
# Native tests are built by the host compiler with AddressSanitizer and UndefinedBehaviorSanitizer.

set(VARNEL_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources (Debian package googletest)")
set(VARNEL_GTEST_RUN ${CMAKE_SOURCE_DIR}/tests/support/gtest-run.sh)
# The wrapper's own limit for a test whose ctest TIMEOUT is SECONDS: a minute before ctest's, so
# that the wrapper, not ctest, ends a hung program and shows what it printed and where it waits.
function(varnel_gtest_stop_after out seconds)
  math(EXPR stop "${seconds} - 60")
  set(${out} --stop-after=${stop} PARENT_SCOPE)
endfunction()

function(_varnel_add_googletest)
  if(TARGET gtest)
    return()
  endif()
  if(NOT EXISTS ${VARNEL_GTEST_SOURCE_DIR}/CMakeLists.txt)
    message(FATAL_ERROR "GoogleTest sources not found in ${VARNEL_GTEST_SOURCE_DIR} (apt-get install googletest)")
  endif()
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
  add_subdirectory(${VARNEL_GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/_googletest EXCLUDE_FROM_ALL SYSTEM)
  # Warnings in a third-party tree are not ours to fix.
  foreach(t gtest gtest_main)
    target_compile_options(${t} PRIVATE -w)
  endforeach()
endfunction()

macro(varnel_setup_windows_testing)
  _varnel_add_googletest()
  set(VARNEL_HARNESS ${CMAKE_SOURCE_DIR}/tests/support/harness.sh)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_SOURCE_DIR}/tests/support/wine-run.sh ${CMAKE_BINARY_DIR})
  # The Wine prefix and Xvfb are set up by the first test and ended by the last one, so a plain
  # `ctest` leaves nothing running behind it.
  add_test(NAME harness.setup COMMAND ${VARNEL_HARNESS} start ${CMAKE_BINARY_DIR})
  set_tests_properties(harness.setup PROPERTIES FIXTURES_SETUP wine TIMEOUT 300)
  add_test(NAME harness.teardown COMMAND ${VARNEL_HARNESS} stop ${CMAKE_BINARY_DIR})
  set_tests_properties(harness.teardown PROPERTIES FIXTURES_CLEANUP wine TIMEOUT 60)
endmacro()

macro(varnel_setup_native_testing)
  _varnel_add_googletest()
  set(VARNEL_SANITIZE -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_compile_options(${VARNEL_SANITIZE})
  add_link_options(${VARNEL_SANITIZE})
endmacro()

# varnel_add_win_test(NAME n SOURCES ... [LIBS ...] [GUI] [TIMEOUT s] [ARGS ...])
# GUI tests open windows or send input; they take the display one at a time. A test of its own that
# touches the data folder VORNICK_SYS on the prefix's drives takes RESOURCE_LOCK varnel_data_folder.
function(varnel_add_win_test)
  cmake_parse_arguments(T "GUI" "NAME;TIMEOUT" "SOURCES;LIBS;ARGS" ${ARGN})
  if(NOT WIN32)
    return()
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} gtest_main gtest)
  target_include_directories(${T_NAME} PRIVATE ${CMAKE_SOURCE_DIR})  # tests/support/test_files.h
  # Console programs: GoogleTest prints to the terminal that runs Wine. The wrapper turns a run
  # with skipped cases into a ctest skip that names them.
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  varnel_gtest_stop_after(stop ${T_TIMEOUT})
  add_test(NAME ${T_NAME} COMMAND ${VARNEL_GTEST_RUN} ${stop} ${CMAKE_CROSSCOMPILING_EMULATOR}
                                  $<TARGET_FILE:${T_NAME}> ${T_ARGS})
  set_tests_properties(${T_NAME} PROPERTIES FIXTURES_REQUIRED wine TIMEOUT ${T_TIMEOUT} SKIP_RETURN_CODE 77)
  if(T_GUI)
    # The programs under test also look for and create the data folder on every fixed drive of
    # the prefix, so GUI tests share that lock with the in-process tests that do the same.
    set_tests_properties(${T_NAME} PROPERTIES RESOURCE_LOCK "display;varnel_data_folder")
  endif()
endfunction()

# varnel_uses_small_drive(TEST): the test fills the 4 MB drive S:, so such tests run one at a time.
# Call it in the folder that adds the test, after its other properties.
function(varnel_uses_small_drive test)
  if(TEST ${test})
    set_property(TEST ${test} APPEND PROPERTY RESOURCE_LOCK small_drive)
  endif()
endfunction()

# varnel_add_native_test(NAME n SOURCES ... [LIBS ...])
function(varnel_add_native_test)
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS" ${ARGN})
  if(WIN32)
    return()
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} gtest_main gtest)
  varnel_gtest_stop_after(stop 300)
  add_test(NAME ${T_NAME} COMMAND ${VARNEL_GTEST_RUN} ${stop} $<TARGET_FILE:${T_NAME}>)
  set_tests_properties(${T_NAME} PROPERTIES TIMEOUT 300 SKIP_RETURN_CODE 77)
endfunction()

# varnel_add_fuzzer(NAME n SOURCES ... [LIBS ...] [RUNS n]): a libFuzzer target (clang only),
# run briefly as a test with a fixed number of runs.
function(varnel_add_fuzzer)
  cmake_parse_arguments(T "" "NAME;RUNS" "SOURCES;LIBS" ${ARGN})
  if(WIN32 OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    return()
  endif()
  if(NOT T_RUNS)
    set(T_RUNS 20000)
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_compile_options(${T_NAME} PRIVATE -fsanitize=fuzzer)
  target_link_options(${T_NAME} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS})
  add_test(NAME ${T_NAME} COMMAND ${T_NAME} -runs=${T_RUNS} -seed=1 -max_len=65536)
  set_tests_properties(${T_NAME} PROPERTIES TIMEOUT 120)
endfunction()
