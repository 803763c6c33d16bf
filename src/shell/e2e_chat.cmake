# End-to-end chat scripts (tests/e2e-chat/*.vls) against a real ngircd on loopback: the
# harness starts the server and a second user in the channel, runs vellor headless on a
# copy of the shipped resources pointed at that server, and checks what the second user
# heard. Without ngircd the tests are skipped (exit status 77).
if(VELLOR_TESTS)
  find_package(Python3 COMPONENTS Interpreter)
  if(Python3_Interpreter_FOUND)
    set(chat_e2e_dir ${PROJECT_SOURCE_DIR}/tests/e2e-chat)
    # NAME SCRIPT harness options...
    function(vellor_chat_e2e name)
      add_test(NAME e2e.chat.${name}
        COMMAND ${Python3_EXECUTABLE} ${chat_e2e_dir}/harness.py $<TARGET_FILE:vellor>
                ${PROJECT_SOURCE_DIR}/resources ${chat_e2e_dir}/${name}.vls
                ${CMAKE_BINARY_DIR}/e2e-chat/${name} ${ARGN})
      set_tests_properties(e2e.chat.${name} PROPERTIES TIMEOUT 300 SKIP_RETURN_CODE 77
        RUN_SERIAL TRUE)
    endfunction()
    vellor_chat_e2e(talk --peer-nick peer --greet "hello from peer" --expect "hi from vellor")
    vellor_chat_e2e(scripts --peer-nick peer --greet "שלום עולם, مرحبا بالعالم, नमस्ते दुनिया, 你好，世界 🦊"
                    --expect "עברית: שלום. 日本語：こんにちは。🎉")
    vellor_chat_e2e(nick-taken --peer-nick peer --greet "hello from peer")
    vellor_chat_e2e(nick-invalid --peer-nick peer --greet "hello from peer")
    vellor_chat_e2e(nick-not-allowed --peer-nick peer --greet "hello from peer")
    vellor_chat_e2e(reconnect --peer-nick peer --greet "hello from peer" --restart-on "restart now")
    vellor_chat_e2e(history --peer-nick peer --greet "hello from peer" --mention-on "call me"
                    --then ${chat_e2e_dir}/history-then.vls --expect "call me")
    vellor_chat_e2e(server-down --peer-nick peer --greet "hello from peer" --stop-on "stop now" --down-for 5
                    --expect "back again")
    vellor_chat_e2e(join-refused --peer-nick peer --modes +i --expect-joins 0)
    vellor_chat_e2e(dark --peer-nick peer --greet "hello from peer" --mention-on "call me" --expect "call me")
    # In a window with real keys (Xvfb and xdotool, as the window tests): Return and ctrl+v.
    vellor_chat_e2e(window-talk --window --peer-nick peer --greet "hello from peer"
                    --expect "sent with Return" --expect "pasted with ctrl+v")
    vellor_chat_e2e(kick --peer-nick peer --greet "hello from peer" --kick-on "kick me" --kick-reason "testing kicks"
                    --expect "back again" --expect-joins 2)
    vellor_chat_e2e(tls --peer-nick peer --greet "hello from peer" --tls localhost --expect "hi over tls")
    vellor_chat_e2e(tls-wrong-name --peer-nick peer --tls irc.elsewhere.test --expect-joins 0)
  endif()
endif()
