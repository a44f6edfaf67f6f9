# The Windows installer, tessavirel-server-<version>-setup.exe, made by CPack's NSIS
# generator with Debian's makensis (scripts/build-windows): a 64-bit installer (the default
# 32-bit one runs on no machine these programs are tested on) that puts the three programs
# and README-Windows.txt into Program Files\Tessavirel, adds the Start menu entries, the
# uninstaller in "Apps & features" and the firewall rule for the UDP reply listener.
# Included by Packaging.cmake after its install rule for the programs.

# The operators' texts with Windows line ends, for Notepad and the licence page.
function(tess_crlf_copy source target)
  file(READ ${source} text)
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE "\n" "\r\n" text "${text}")
  file(WRITE ${target} "${text}")
endfunction()
set(tess_package_texts ${CMAKE_BINARY_DIR}/package-texts)
tess_crlf_copy(${CMAKE_BINARY_DIR}/src/front/win32/README-Windows.txt
  ${tess_package_texts}/README-Windows.txt)
tess_crlf_copy(${CMAKE_SOURCE_DIR}/data/debian/copyright ${tess_package_texts}/copyright.txt)
install(FILES ${tess_package_texts}/README-Windows.txt DESTINATION .)

# The installer takes the three programs only: packing them must not build every test first.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(CPACK_GENERATOR NSIS)
set(CPACK_PACKAGE_FILE_NAME "tessavirel-server-${PROJECT_VERSION}-setup")
set(CPACK_RESOURCE_FILE_LICENSE ${tess_package_texts}/copyright.txt)
set(CPACK_PACKAGE_INSTALL_DIRECTORY Tessavirel)
# One key whatever the version, so a newer installer replaces the older entry.
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY "Tessavirel Server")
set(CPACK_NSIS_PACKAGE_NAME "Tessavirel Server ${PROJECT_VERSION}")
set(CPACK_NSIS_DISPLAY_NAME "Tessavirel Server")
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
# NSIS builds a 32-bit installer unless told; these two lines come before anything is
# compressed into it.
# Then the step that closes a running program before its files are replaced or removed
# (src/front/win32/CloseRunningServer.nsh).
set(CPACK_NSIS_DEFINES
  "  Unicode true\n  Target amd64-unicode\n  !define MUI_STARTMENUPAGE_DEFAULTFOLDER Tessavirel
  !include \\\"${CMAKE_SOURCE_DIR}/src/front/win32/CloseRunningServer.nsh\\\"")
set(CPACK_NSIS_MANIFEST_DPI_AWARE ON)
set(tess_ico ${CMAKE_SOURCE_DIR}/data/icons/tessavirel-server.ico)
set(CPACK_NSIS_MUI_ICON ${tess_ico})
set(CPACK_NSIS_MUI_UNIICON ${tess_ico})
# "Apps & features" shows the program's own icon, from its resources.
set(CPACK_NSIS_INSTALLED_ICON_NAME tessavirel-server.exe)
set(CPACK_NSIS_CONTACT "${CPACK_PACKAGE_CONTACT}")

# Start menu, folder "Tessavirel": "Tessavirel Server", and "Tessavirel Tools", a Command
# Prompt in the program's folder for tess-publisher and tess-host (CPack adds "Uninstall").
set(CPACK_PACKAGE_EXECUTABLES tessavirel-server "Tessavirel Server")
set(CPACK_NSIS_EXECUTABLES_DIRECTORY .)
set(CPACK_NSIS_CREATE_ICONS_EXTRA
  "  CreateShortCut '$SMPROGRAMS\\\\$STARTMENU_FOLDER\\\\Tessavirel Tools.lnk' '$SYSDIR\\\\cmd.exe' '/k cd /d \\\"$INSTDIR\\\"' '$INSTDIR\\\\tessavirel-server.exe' 0")
# The same place in the uninstaller comes after the removal of the installation's own key:
# the publisher's key above it goes too once it is empty.
set(CPACK_NSIS_DELETE_ICONS_EXTRA
  "  Delete '$SMPROGRAMS\\\\$MUI_TEMP\\\\Tessavirel Tools.lnk'
  DeleteRegKey /ifempty SHCTX 'Software\\\\${CPACK_PACKAGE_VENDOR}'")

# The firewall: the hosts' UDP replies come in on the reply listener, so the server may
# receive UDP on private and domain networks (not on public ones, such as a venue's guest
# network). The rule goes with the program: removed first (no double after a repair),
# added, and removed by the uninstaller. The return codes are dropped: a computer without
# the Windows firewall service (Wine) installs the program all the same.
set(tess_rule "name=\\\"Tessavirel Server\\\" program=\\\"$INSTDIR\\\\tessavirel-server.exe\\\"")
set(CPACK_NSIS_EXTRA_INSTALL_COMMANDS "
  nsExec::Exec '\\\"$SYSDIR\\\\netsh.exe\\\" advfirewall firewall delete rule ${tess_rule}'
  Pop $0
  nsExec::Exec '\\\"$SYSDIR\\\\netsh.exe\\\" advfirewall firewall add rule ${tess_rule} dir=in action=allow protocol=UDP profile=private,domain enable=yes'
  Pop $0")
# A running program of this installation is closed first, with its settings saved; the
# files are replaced (installer, over an older version) or removed (uninstaller) only then.
set(CPACK_NSIS_EXTRA_PREINSTALL_COMMANDS "Call TessCloseRunningServer")
set(CPACK_NSIS_EXTRA_UNINSTALL_COMMANDS "
  Call un.TessCloseRunningServer
  nsExec::Exec '\\\"$SYSDIR\\\\netsh.exe\\\" advfirewall firewall delete rule ${tess_rule}'
  Pop $0")

include(CPack)
