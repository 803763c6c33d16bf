# Install rules: the programs, the shipped guide, its documentation, a desktop entry, the icon at the hicolor
# sizes and AppStream metadata. `cmake --install build/release --prefix P` lays them out
# under P; an installed vellor finds its guide at ../share/vellor/resources beside itself.
include(GNUInstallDirs)

set(VELLOR_APP_ID org.vellor.Vellor)

install(TARGETS vellor vellor-chat RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET vellor-browser)
  install(TARGETS vellor-browser RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
install(DIRECTORY ${PROJECT_SOURCE_DIR}/resources/ DESTINATION ${CMAKE_INSTALL_DATADIR}/vellor/resources)
# The authoring guide and the reference, which `vellor new` points to.
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/docs/authoring.md ${PROJECT_SOURCE_DIR}/docs/catalogue.md
  ${PROJECT_SOURCE_DIR}/docs/automation.md ${PROJECT_SOURCE_DIR}/docs/analytics.md
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/vellor)
install(FILES ${PROJECT_SOURCE_DIR}/data/${VELLOR_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/data/${VELLOR_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(size 16 24 32 48 64 128 256 512)
  install(FILES ${PROJECT_SOURCE_DIR}/resources/Icons/vellor-${size}.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
    RENAME ${VELLOR_APP_ID}.png)
endforeach()

# A Debian package of the same tree: scripts/package.sh, or `cpack -G DEB` in a build tree.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vellor)
set(CPACK_PACKAGE_VENDOR "The Vellor developers")
set(CPACK_PACKAGE_CONTACT "The Vellor developers <developers@vellor.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "content guide with pages, pictures, videos and a chat room")
set(CPACK_PACKAGE_DESCRIPTION "Vellor is a content guide: a reader browses a catalogue of sections and pages\n(descriptions, notices, zoomable pictures, videos) and can talk to other readers\nin the guide's chat room.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://vellor.org/)
# The shared libraries come from dpkg-shlibdeps; the fonts are read at run time, and so are
# FFmpeg's libraries (loaded for the first video, so dpkg-shlibdeps cannot see them): their
# Debian packages are named by the libraries' major versions, the -extra builds serve too.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(vellor_ffmpeg_depends "")
foreach(lib avcodec avformat avutil swscale)
  string(REGEX MATCH "^[0-9]+" major "${FFMPEG_lib${lib}_VERSION}")
  set(alternative "")
  if(lib STREQUAL "avcodec" OR lib STREQUAL "avformat")
    set(alternative " | lib${lib}-extra${major}")
  endif()
  string(APPEND vellor_ffmpeg_depends ", lib${lib}${major}${alternative}")
endforeach()
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core, fontconfig${vellor_ffmpeg_depends}")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-core, fonts-noto-cjk, fonts-noto-color-emoji")
include(CPack)

# The install test: installs into a fresh directory, validates the desktop entry and the
# metadata, builds the .deb, unpacks it and runs the unpacked program headless.
if(VELLOR_TESTS AND NOT VELLOR_SANITIZE)
  add_test(NAME install.tree-and-package
    COMMAND bash ${PROJECT_SOURCE_DIR}/tests/install/install-test.sh ${CMAKE_BINARY_DIR} ${PROJECT_SOURCE_DIR})
  set_tests_properties(install.tree-and-package PROPERTIES TIMEOUT 600)
endif()
