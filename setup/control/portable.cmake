# Portable parsers of setup control, built natively (sanitizers) for tests and fuzzing.
add_library(setup_control_portable STATIC
  ${CMAKE_CURRENT_LIST_DIR}/command_line.cpp
  ${CMAKE_CURRENT_LIST_DIR}/drive_choice.cpp
  ${CMAKE_CURRENT_LIST_DIR}/setup_list_parser.cpp)
target_include_directories(setup_control_portable PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(setup_control_portable PUBLIC common_portable)
