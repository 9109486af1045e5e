# Installation and the Debian package: the client, its updater and the reference server in
# bin/, the server's region tables, the desktop entry, the icon in the hicolor sizes and the
# AppStream metainfo. `cpack` (after a build) makes velkor_<version>_<arch>.deb.
include(GNUInstallDirs)
set(VELKOR_APP_ID net.velkor.Velkor)

# The icon files are drawn by the same code as the windows' icon.
add_executable(velkor-app-icons ${CMAKE_SOURCE_DIR}/tools/app_icons.cpp)
target_link_libraries(velkor-app-icons PRIVATE velkor_ui)
set(VELKOR_ICONS_DIR ${CMAKE_BINARY_DIR}/icons/hicolor)
add_custom_command(
  OUTPUT ${VELKOR_ICONS_DIR}/256x256/apps/${VELKOR_APP_ID}.png
  COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen
          $<TARGET_FILE:velkor-app-icons> ${VELKOR_ICONS_DIR} ${VELKOR_APP_ID}
  DEPENDS velkor-app-icons
  COMMENT "Drawing the application icons" VERBATIM)
add_custom_target(velkor_app_icons ALL
                  DEPENDS ${VELKOR_ICONS_DIR}/256x256/apps/${VELKOR_APP_ID}.png)

install(TARGETS velkor velkor-board-server RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(PROGRAMS ${CMAKE_SOURCE_DIR}/res/updater/velkor-updater.sh
        DESTINATION ${CMAKE_INSTALL_BINDIR} RENAME velkor-updater)
# The installed server looks for its tables here (beside its bin/).
install(DIRECTORY ${CMAKE_SOURCE_DIR}/data/regions/ DESTINATION ${CMAKE_INSTALL_DATADIR}/velkor/regions
        FILES_MATCHING PATTERN "*.tsv")
install(FILES ${CMAKE_SOURCE_DIR}/res/desktop/${VELKOR_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/res/desktop/${VELKOR_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${CMAKE_SOURCE_DIR}/res/desktop/${VELKOR_APP_ID}.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(DIRECTORY ${VELKOR_ICONS_DIR} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velkor)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Velkor")
set(CPACK_PACKAGE_CONTACT "Velkor developers <velkor@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "freight information board client and reference server")
set(CPACK_PACKAGE_DESCRIPTION
    "Velkor is a desktop client for a freight information board (container trucking, bulk\n"
    "cargo and return trips): a live board of notices, search, publishing and chat. The\n"
    "package also holds velkor-board-server, a reference board server with demo data.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_COMPRESSION_TYPE gzip)
# The shared libraries the programs link come from dpkg-shlibdeps; what they load at run
# time is named here: the web views' helper process, Qt's own Chinese texts, a Chinese font.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6webenginecore6-bin, qt6-translations-l10n, fonts-noto-cjk")
include(CPack)
