# vellor-browser, the desktop in-app browser window (src/shell/browser/), on WebKitGTK. The
# application starts it for each page it opens (platform::DesktopInAppBrowser). Without the
# WebKitGTK development files the program is left out and the application's browser reports
# every page as failing to load.
pkg_check_modules(WEBKIT IMPORTED_TARGET webkit2gtk-4.1)
if(WEBKIT_FOUND)
  add_executable(vellor-browser ${PROJECT_SOURCE_DIR}/src/shell/browser/main.cpp)
  target_link_libraries(vellor-browser PRIVATE vellor_platform PkgConfig::WEBKIT)
  # The application looks for the window beside itself.
  add_dependencies(vellor vellor-browser)
else()
  message(STATUS "vellor-browser is not built: webkit2gtk-4.1 was not found (install libwebkit2gtk-4.1-dev)")
endif()

# The test programs are made after this file is read: point them at the window at the end.
function(vellor_browser_link_tests)
  if(TARGET test_platform AND TARGET vellor-browser)
    target_compile_definitions(test_platform PRIVATE VELLOR_BROWSER_BINARY="$<TARGET_FILE:vellor-browser>")
    add_dependencies(test_platform vellor-browser)
  endif()
endfunction()
cmake_language(DEFER CALL vellor_browser_link_tests)
