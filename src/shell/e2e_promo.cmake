# End-to-end promotion scripts (tests/e2e-promo/*.vls) against a local HTTP server on
# loopback: the harness serves a promotion document and its page (or nothing, or an endpoint
# that never answers), runs vellor headless on the shipped resources with --promo-base
# pointing at it, and checks the server's request log, the analytics log and the run's log.
if(VELLOR_TESTS)
  find_package(Python3 COMPONENTS Interpreter)
  if(Python3_Interpreter_FOUND)
    set(promo_e2e_dir ${PROJECT_SOURCE_DIR}/tests/e2e-promo)
    # NAME SCRIPT harness options...
    function(vellor_promo_e2e name script)
      add_test(NAME e2e.promo.${name}
        COMMAND ${Python3_EXECUTABLE} ${promo_e2e_dir}/harness.py $<TARGET_FILE:vellor>
                ${PROJECT_SOURCE_DIR}/resources ${promo_e2e_dir}/${script}.vls
                ${CMAKE_BINARY_DIR}/e2e-promo/${name} ${ARGN})
      set_tests_properties(e2e.promo.${name} PROPERTIES TIMEOUT 300)
    endfunction()
    # The page in landscape over a portrait application; in portrait, no switch.
    vellor_promo_e2e(landscape-page open --mode serve --portrait false --expect-open --expect-orientation LandscapeLeft)
    vellor_promo_e2e(portrait-page open --mode serve --portrait true --expect-open --expect-no-orientation)
    vellor_promo_e2e(server-down down --mode down --expect-no-open --expect-no-orientation)
    vellor_promo_e2e(server-silent slow --mode slow --expect-no-open --expect-no-orientation)
  endif()
endif()
