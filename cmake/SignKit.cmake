# Install step, after every file of the kit is laid: signs each program and DLL the install laid
# (cmake/sign-kit.sh; a certificate only from the environment). VARNEL_SOURCE_DIR is set before.
set(_varnel_binaries)
foreach(_file IN LISTS CMAKE_INSTALL_MANIFEST_FILES)
  if(_file MATCHES "\\.([Ee][Xx][Ee]|[Dd][Ll][Ll])$")
    list(APPEND _varnel_binaries "${_file}")
  endif()
endforeach()
execute_process(COMMAND bash "${VARNEL_SOURCE_DIR}/cmake/sign-kit.sh" "${VARNEL_SOURCE_DIR}" ${_varnel_binaries}
                RESULT_VARIABLE _varnel_signed)
if(NOT _varnel_signed EQUAL 0)
  message(FATAL_ERROR "the kit could not be signed")
endif()
