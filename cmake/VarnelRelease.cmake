# The release kit: version information for every shipped program from the project's one version,
# the kit's layout for `cmake --install`, and `cpack` making varnel-installer-<version>-win64.zip.
#
#   medium/DOORMAN.EXE, medium/SWEEPER2.EXE, medium/SETUP/STAGEHAND.EXE, medium/SETUP/UNLHA32.DLL
#                        the programs an install medium carries (scripts/medium.sh lays them)
#   deploy/install.cmd   the wrapper for unattended roll-out (scripts/medium.sh puts it on the medium)
#   tools/lstcheck.exe   the list checker
#   docs/, docs/ja/      the administrators' reference, English and Japanese
#   sample-medium/       the sample medium's lists and files with its product programs
# Every program and DLL of the kit is signed when a certificate is given (cmake/sign-kit.sh).

# varnel_version_resource(TARGET FILENAME DESCRIPTION [DLL]): version information for a program.
function(varnel_version_resource target filename description)
  set(VARNEL_RC_FILENAME ${filename})
  set(VARNEL_RC_DESCRIPTION ${description})
  get_target_property(VARNEL_RC_INTERNAL ${target} OUTPUT_NAME)
  if(NOT VARNEL_RC_INTERNAL)
    set(VARNEL_RC_INTERNAL ${target})
  endif()
  set(VARNEL_RC_FILETYPE VFT_APP)
  if(ARGN STREQUAL "DLL")
    set(VARNEL_RC_FILETYPE VFT_DLL)
  endif()
  set(rc ${CMAKE_BINARY_DIR}/version/${target}_version.rc)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/version.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
endfunction()

if(NOT WIN32)
  return()
endif()

varnel_version_resource(Doorman DOORMAN.EXE "Varnel installer launcher")
varnel_version_resource(Stagehand STAGEHAND.EXE "Varnel セットアップ")
varnel_version_resource(SWEEPER2 SWEEPER2.EXE "Varnel installer remover")
varnel_version_resource(unlha32 UNLHA32.DLL "Varnel LZH archiver" DLL)
varnel_version_resource(lstcheck lstcheck.exe "Varnel list checker")

# Everything the kit holds that the build makes; the main job builds this and its demo only.
add_custom_target(release_kit)
set(VARNEL_KIT_PROGRAMS Doorman SWEEPER2 Stagehand unlha32 lstcheck VMENU POSTINST)
add_dependencies(release_kit ${VARNEL_KIT_PROGRAMS})

# Reproducible kit: two builds of one commit give the same bytes. The linker writes the time of
# the link into every program's header (and the header checksum over it); it takes
# SOURCE_DATE_EPOCH instead when set, so the kit's programs are linked with the commit's time (or
# the SOURCE_DATE_EPOCH the build was configured with). The zip's entries get the same date.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(VARNEL_SOURCE_DATE_EPOCH $ENV{SOURCE_DATE_EPOCH})
else()
  execute_process(COMMAND git -C ${PROJECT_SOURCE_DIR} log -1 --format=%ct
                  OUTPUT_VARIABLE VARNEL_SOURCE_DATE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE _git ERROR_QUIET)
  if(NOT _git EQUAL 0 OR NOT VARNEL_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
    set(VARNEL_SOURCE_DATE_EPOCH 0)  # no commit to take it from: a fixed date all the same
  endif()
endif()
foreach(_t IN LISTS VARNEL_KIT_PROGRAMS)
  set_property(TARGET ${_t} PROPERTY RULE_LAUNCH_LINK
               "${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${VARNEL_SOURCE_DATE_EPOCH}")
endforeach()

install(FILES $<TARGET_FILE:Doorman> DESTINATION medium RENAME DOORMAN.EXE)
install(FILES $<TARGET_FILE:SWEEPER2> DESTINATION medium RENAME SWEEPER2.EXE)
install(FILES $<TARGET_FILE:Stagehand> DESTINATION medium/SETUP RENAME STAGEHAND.EXE)
install(FILES $<TARGET_FILE:unlha32> DESTINATION medium/SETUP RENAME UNLHA32.DLL)
install(FILES $<TARGET_FILE:lstcheck> DESTINATION tools)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION docs)
# The sample medium's README describes the folder in the repository; the kit's copy of the medium
# holds only what goes on a medium.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/samples/medium/ DESTINATION sample-medium PATTERN README.md EXCLUDE)
install(FILES $<TARGET_FILE:VMENU> $<TARGET_FILE:POSTINST> DESTINATION sample-medium/SETUP)
install(FILES ${PROJECT_SOURCE_DIR}/deploy/install.cmd DESTINATION deploy)
# Last: signs what the rules above laid, in the kit folder and in cpack's staging alike.
install(CODE "set(VARNEL_SOURCE_DIR \"${PROJECT_SOURCE_DIR}\")")
install(SCRIPT ${PROJECT_SOURCE_DIR}/cmake/SignKit.cmake)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME varnel-installer)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME varnel-installer-${PROJECT_VERSION}-win64)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
# cpack's zip takes the files in the order the folders list them and with their times on disk:
# the zip is written again with its entries sorted and dated SOURCE_DATE_EPOCH.
find_package(Python3 COMPONENTS Interpreter REQUIRED)
set(CPACK_VARNEL_SOURCE_DATE_EPOCH ${VARNEL_SOURCE_DATE_EPOCH})
set(CPACK_VARNEL_PYTHON ${Python3_EXECUTABLE})
set(CPACK_VARNEL_SOURCE_DIR ${PROJECT_SOURCE_DIR})
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/ReproducibleZip.cmake)
include(CPack)
