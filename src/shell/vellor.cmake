# The shell layer's library (everything of src/shell/ but the programs' mains and the chat
# client's own folder), the vellor program's extra links, and its end-to-end tests.
file(GLOB vellor_shell_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/shell/*.cpp)
list(REMOVE_ITEM vellor_shell_sources ${PROJECT_SOURCE_DIR}/src/shell/main.cpp)
add_library(vellor_shell STATIC ${vellor_shell_sources})
target_include_directories(vellor_shell PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(vellor_shell PUBLIC vellor_app PkgConfig::SDL2 PkgConfig::SDL2_IMAGE
  PkgConfig::FONTCONFIG nlohmann_json::nlohmann_json)

target_link_libraries(vellor PRIVATE vellor_shell)

# The test and benchmark programs are made after this file is read; link them at the end.
function(vellor_shell_link_tests)
  if(TARGET test_shell)
    target_link_libraries(test_shell PRIVATE vellor_shell)
    target_compile_definitions(test_shell PRIVATE VELLOR_BINARY="$<TARGET_FILE:vellor>"
      VELLOR_SHIPPED_RESOURCES="${PROJECT_SOURCE_DIR}/resources")
    add_dependencies(test_shell vellor)
  endif()
  file(GLOB shell_benches CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/bench/shell_*.cpp)
  foreach(src ${shell_benches})
    get_filename_component(bname ${src} NAME_WE)
    if(TARGET bench_${bname})
      target_link_libraries(bench_${bname} PRIVATE vellor_shell)
    endif()
  endforeach()
endfunction()
cmake_language(DEFER CALL vellor_shell_link_tests)
target_compile_definitions(vellor_shell PRIVATE VELLOR_VERSION="${PROJECT_VERSION}"
  VELLOR_DEFAULT_RESOURCES="${PROJECT_SOURCE_DIR}/resources")

# The window tests read back what the X server shows when Xlib is there.
pkg_check_modules(VELLOR_X11 QUIET IMPORTED_TARGET x11)
function(vellor_shell_link_x11)
  if(TARGET test_shell AND VELLOR_X11_FOUND)
    target_link_libraries(test_shell PRIVATE PkgConfig::VELLOR_X11)
    target_compile_definitions(test_shell PRIVATE VELLOR_TEST_X11=1)
  endif()
endfunction()
cmake_language(DEFER CALL vellor_shell_link_x11)

# End-to-end automation scripts (tests/e2e/*/*.vls) run on the shipped resources, headless,
# each with a data directory of its own that is emptied before the run (a stored consent
# answer would change what the next run shows). A script may name extra options for vellor
# in a first-line comment of the form "# vellor: --locale en_GB". A script with the comment
# "# vellor-after: NAME" in its first lines runs after the script NAME of its folder, on
# NAME's data directory as NAME left it (a second start). "# vellor-sizes: 360x640 1280x800"
# runs the script once per window size.
file(GLOB vellor_e2e_scripts CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/e2e/*/*.vls)
foreach(script ${vellor_e2e_scripts})
  get_filename_component(name ${script} NAME_WE)
  get_filename_component(dir ${script} DIRECTORY)
  get_filename_component(group ${dir} NAME)
  file(STRINGS ${script} header LIMIT_COUNT 3)
  list(GET header 0 first)
  set(extra "")
  if(first MATCHES "^# vellor: (.*)$")
    separate_arguments(extra UNIX_COMMAND "${CMAKE_MATCH_1}")
  endif()
  set(after "")
  set(sizes "")
  foreach(line IN LISTS header)
    if(line MATCHES "^# vellor-after: ([A-Za-z0-9_.-]+)$")
      set(after ${CMAKE_MATCH_1})
    endif()
    if(line MATCHES "^# vellor-sizes: ([0-9x ]+)$")
      separate_arguments(sizes UNIX_COMMAND "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  # A script with "# vellor-sizes: 360x640 1280x800" runs once per window size, each run a
  # first start of its own (the test name ends with the size).
  set(variants "")
  if(sizes)
    foreach(size IN LISTS sizes)
      list(APPEND variants ${size})
    endforeach()
  else()
    set(variants "-")
  endif()
  foreach(variant IN LISTS variants)
    set(test e2e.${group}.${name})
    set(size_options "")
    if(NOT variant STREQUAL "-")
      set(test ${test}.${variant})
      set(size_options --size ${variant})
    endif()
    set(work ${CMAKE_BINARY_DIR}/e2e/${group}/${name})
    if(NOT variant STREQUAL "-")
      set(work ${work}/${variant})
    endif()
    file(MAKE_DIRECTORY ${work})
    if(after)
      set(data ${CMAKE_BINARY_DIR}/e2e/${group}/${after}/data)
      set(fixture e2e.${group}.${after}.done)
    else()
      set(data ${work}/data)
      set(fixture ${test}.fresh)
      add_test(NAME ${test}.fresh COMMAND ${CMAKE_COMMAND} -E rm -rf ${data})
      set_tests_properties(${test}.fresh PROPERTIES FIXTURES_SETUP ${fixture})
    endif()
    add_test(NAME ${test}
      COMMAND vellor --headless --resources ${PROJECT_SOURCE_DIR}/resources --data-dir ${data}
              ${size_options} ${extra} --script ${script}
      WORKING_DIRECTORY ${work})
    # Every script may be the first start of another one.
    set_tests_properties(${test} PROPERTIES TIMEOUT 300 FIXTURES_REQUIRED ${fixture} FIXTURES_SETUP ${test}.done)
  endforeach()
endforeach()

# Starting pays for no video library: FFmpeg is loaded when the first video opens (a video
# playing is checked by the catalogue scripts and the window's browse run).
if(VELLOR_TESTS)
  add_test(NAME start.links-no-video-library
    COMMAND sh -c "if ldd \"$1\" | grep libav; then echo 'vellor links FFmpeg at start'; exit 1; fi" sh $<TARGET_FILE:vellor>)
endif()
