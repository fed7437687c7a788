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
add_dependencies(release_kit Doorman SWEEPER2 Stagehand unlha32 lstcheck VMENU POSTINST)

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
include(CPack)
