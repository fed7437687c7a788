# Portable rules of the command engine (macro replacement, project-file lines), built natively for
# tests and fuzzing. The Windows build compiles the same file into setup_engine.
add_library(setup_commands_portable STATIC ${CMAKE_CURRENT_LIST_DIR}/macro_text.cpp)
target_include_directories(setup_commands_portable PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(setup_commands_portable PUBLIC common_portable)
