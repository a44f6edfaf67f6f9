# Install rules and the packages made from them: on Linux the Debian package
# (scripts/package): the server and the two tools in bin/, the desktop entry, the icon in
# the hicolor theme, the copyright and the changelog; on Windows the installer
# (scripts/build-windows, cmake/PackagingWindows.cmake): the three programs in one folder.
set(CPACK_PACKAGE_NAME tessavirel-server)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Tessavirel developers")
set(CPACK_PACKAGE_CONTACT "Tessavirel developers <dev@tessavirel.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "DMX512 network server for stage lighting")
set(CPACK_STRIP_FILES ON)

if(WIN32)
  # Program Files\Tessavirel: the server, the tools beside it, as in the zip.
  install(TARGETS tessavirel-server tess-host tess-publisher RUNTIME DESTINATION .)
  include(${CMAKE_CURRENT_LIST_DIR}/PackagingWindows.cmake)
  return()
endif()

include(GNUInstallDirs)

set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

install(TARGETS tessavirel-server tess-host tess-publisher
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_SOURCE_DIR}/data/tessavirel-server.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/data/icons/tessavirel-server.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(size 16 24 32 48 64 128 256)
  install(FILES ${CMAKE_SOURCE_DIR}/data/icons/tessavirel-server-${size}.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
    RENAME tessavirel-server.png)
endforeach()

set(tess_doc_dir ${CMAKE_INSTALL_DATADIR}/doc/tessavirel-server)
install(FILES ${CMAKE_SOURCE_DIR}/data/debian/copyright DESTINATION ${tess_doc_dir})
# How an administrator grants the sending threads' raised priority: an example only, never
# installed into /etc.
install(FILES ${CMAKE_SOURCE_DIR}/data/debian/limits.d-tessavirel-server.conf
  DESTINATION ${tess_doc_dir}/examples RENAME tessavirel-server.conf)

# Debian keeps the changelog and the manual pages compressed, without a time stamp in the
# gzip header, so the same sources give the same package.
function(tess_install_gzipped source name destination)
  set(output ${CMAKE_BINARY_DIR}/debian/${name}.gz)
  add_custom_command(OUTPUT ${output}
    COMMAND sh -c "gzip -n -9 -c \"$1\" > \"$2\"" sh ${source} ${output}
    DEPENDS ${source}
    VERBATIM)
  add_custom_target(tess_gzip_${name} ALL DEPENDS ${output})
  install(FILES ${output} DESTINATION ${destination})
endfunction()

configure_file(${CMAKE_SOURCE_DIR}/data/debian/changelog.in ${CMAKE_BINARY_DIR}/debian/changelog
  @ONLY)
tess_install_gzipped(${CMAKE_BINARY_DIR}/debian/changelog changelog ${tess_doc_dir})
foreach(page tessavirel-server tess-host tess-publisher)
  tess_install_gzipped(${CMAKE_SOURCE_DIR}/data/debian/${page}.1 ${page}.1
    ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "Reads eight DMX512 universes that a publisher program writes into shared\n\
memory and sends, every 20 ms, each of four network hosts a frame of two\n\
universes or a test pattern over TCP or UDP. One window shows each host's\n\
link state and an optional log. Includes tess-publisher and tess-host for\n\
trying an installation without stage hardware.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# RealtimeKit: real-time priority for an ordinary user without a limits.d entry.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS rtkit)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
