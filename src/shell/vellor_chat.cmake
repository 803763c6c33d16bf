# vellor-chat, the terminal chat client (src/shell/chat/). Its tests live in
# tests/integration/chat/ (the test_integration program): they run the built program.
add_library(vellor_chat_client STATIC
  ${PROJECT_SOURCE_DIR}/src/shell/chat/ChatOptions.cpp
  ${PROJECT_SOURCE_DIR}/src/shell/chat/ChatTerminal.cpp)
target_include_directories(vellor_chat_client PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(vellor_chat_client PUBLIC vellor_app)

add_executable(vellor-chat ${PROJECT_SOURCE_DIR}/src/shell/chat/main.cpp)
target_link_libraries(vellor-chat PRIVATE vellor_chat_client)

# The test programs are made after this file is read: link at the end.
function(vellor_chat_link_tests)
  if(TARGET test_integration)
    target_link_libraries(test_integration PRIVATE vellor_chat_client)
    target_compile_definitions(test_integration PRIVATE VELLOR_CHAT_BINARY="$<TARGET_FILE:vellor-chat>")
    add_dependencies(test_integration vellor-chat)
  endif()
endfunction()
cmake_language(DEFER CALL vellor_chat_link_tests)
