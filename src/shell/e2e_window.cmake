# End-to-end runs of the desktop windows with real X input: tests/e2e-window/harness.py
# starts a private Xvfb and moves the mouse and presses keys with xdotool. The vellor
# scripts (tests/e2e-window/*.vls) say where to click with `where` and await the effects;
# the browser run opens a page of a loopback HTTP server in vellor-browser and ends it by
# Escape, its back button and the window's close. Without Xvfb or xdotool the tests are
# skipped (exit status 77).
# vellor-browser is made by a file read after this one: the tests are added at the end.
function(vellor_window_e2e_tests)
  if(NOT VELLOR_TESTS)
    return()
  endif()
  find_package(Python3 COMPONENTS Interpreter)
  if(NOT Python3_Interpreter_FOUND)
    return()
  endif()
  set(dir ${PROJECT_SOURCE_DIR}/tests/e2e-window)
  file(GLOB scripts CONFIGURE_DEPENDS ${dir}/*.vls)
  foreach(script ${scripts})
    get_filename_component(name ${script} NAME_WE)
    add_test(NAME e2e.window.${name}
      COMMAND ${Python3_EXECUTABLE} ${dir}/harness.py vellor $<TARGET_FILE:vellor>
              ${PROJECT_SOURCE_DIR}/resources ${script} ${CMAKE_BINARY_DIR}/e2e-window/${name})
    set_tests_properties(e2e.window.${name} PROPERTIES TIMEOUT 300 SKIP_RETURN_CODE 77)
  endforeach()
  add_test(NAME e2e.window.placement
    COMMAND ${Python3_EXECUTABLE} ${dir}/harness.py placement $<TARGET_FILE:vellor>
            ${PROJECT_SOURCE_DIR}/resources ${CMAKE_BINARY_DIR}/e2e-window/placement)
  set_tests_properties(e2e.window.placement PROPERTIES TIMEOUT 300 SKIP_RETURN_CODE 77)
  if(TARGET vellor-browser)
    add_test(NAME e2e.window.browser
      COMMAND ${Python3_EXECUTABLE} ${dir}/harness.py browser $<TARGET_FILE:vellor-browser>
              ${CMAKE_BINARY_DIR}/e2e-window/browser)
    set_tests_properties(e2e.window.browser PROPERTIES TIMEOUT 300 SKIP_RETURN_CODE 77)
  endif()
endfunction()
cmake_language(DEFER CALL vellor_window_e2e_tests)
