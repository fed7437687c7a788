# cpack post-build script: writes each zip that cpack made again from cpack's staging folder (see
# reproducible_zip.py): its file entries sorted by name and all dated
# CPACK_VARNEL_SOURCE_DATE_EPOCH, so that two builds of one commit give the same bytes. cpack's
# own zip takes the files in the order the folders list them, with their times on disk.
foreach(_zip IN LISTS CPACK_PACKAGE_FILES)
  if(NOT _zip MATCHES "\\.zip$")
    continue()
  endif()
  get_filename_component(_name "${_zip}" NAME)
  string(REGEX REPLACE "\\.zip$" "" _name "${_name}")  # the top folder (the version holds dots)
  get_filename_component(_stage "${CPACK_TEMPORARY_DIRECTORY}" DIRECTORY)  # holds the top folder
  if(NOT IS_DIRECTORY "${_stage}/${_name}")
    message(FATAL_ERROR "reproducible zip: no staging folder ${_stage}/${_name}")
  endif()
  execute_process(COMMAND "${CPACK_VARNEL_PYTHON}" "${CPACK_VARNEL_SOURCE_DIR}/cmake/reproducible_zip.py"
                          "${_zip}" "${_stage}" "${_name}" "${CPACK_VARNEL_SOURCE_DATE_EPOCH}"
                  RESULT_VARIABLE _made)
  if(NOT _made EQUAL 0)
    message(FATAL_ERROR "reproducible zip: could not write ${_zip}")
  endif()
endforeach()
