# Programs placed beside a test program, which starts or loads them from there.
#
#   varnel_programs_beside(TEST [INTO FOLDER] PROGRAMS TARGET[=FILE_NAME] ...)
#
# copies each target's build output into the test program's folder (or FOLDER below it) on every
# build, also when the test program itself is not relinked, so the test runs the programs just
# built. A check runs before the test (test TEST.programs_current, a fixture of TEST) and fails
# when a copy differs from its build output, as after building only a program's own target.
include_guard(GLOBAL)

function(varnel_programs_beside test)
  cmake_parse_arguments(P "" "INTO" "PROGRAMS" ${ARGN})
  if(NOT TARGET ${test})
    return()
  endif()
  set(dir $<TARGET_FILE_DIR:${test}>)
  set(id ${test}_programs)
  if(P_INTO)
    string(APPEND dir /${P_INTO})
    string(MAKE_C_IDENTIFIER "${test}_${P_INTO}_programs" id)
  endif()
  set(commands COMMAND ${CMAKE_COMMAND} -E make_directory ${dir})
  set(targets)
  set(pairs "")
  foreach(p IN LISTS P_PROGRAMS)
    if(p MATCHES "^([^=]+)=(.+)$")
      set(t ${CMAKE_MATCH_1})
      set(name ${CMAKE_MATCH_2})
    else()
      set(t ${p})
      set(name $<TARGET_FILE_NAME:${p}>)
    endif()
    list(APPEND targets ${t})
    list(APPEND commands COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:${t}> ${dir}/${name})
    string(APPEND pairs "$<TARGET_FILE:${t}>\t${dir}/${name}\n")
  endforeach()
  # A custom target without outputs runs on every build; copy_if_different leaves a current copy alone.
  add_custom_target(${id} ${commands} VERBATIM)
  add_dependencies(${id} ${targets})
  add_dependencies(${test} ${id})

  set(list ${CMAKE_CURRENT_BINARY_DIR}/${id}.tsv)
  file(GENERATE OUTPUT ${list} CONTENT "${pairs}")
  if(TEST ${test})
    set(check ${test}.programs_current)
    if(P_INTO)
      set(check ${test}.programs_current.${P_INTO})
    endif()
    add_test(NAME ${check} COMMAND bash ${PROJECT_SOURCE_DIR}/tests/support/check-copies.sh ${list})
    set_tests_properties(${check} PROPERTIES FIXTURES_SETUP ${id} TIMEOUT 60)
    set_property(TEST ${test} APPEND PROPERTY FIXTURES_REQUIRED ${id})
  endif()
endfunction()
