# SPDX-License-Identifier: MIT
# The Windows installer (CPack's NSIS generator, from Debian's nsis), beside
# the ZIP: TarnSmp-<version>-win32.exe in the build folder's release/.
# Included by TarnPackage.cmake before CPack.
#
# - For everyone (run as an administrator: Program Files, HKLM) or for the
#   user alone (their own folders, HKCU): CPack's template chooses by the
#   account, and /D=FOLDER chooses the folder.
# - smptool on PATH if chosen on the options page (for everyone or for the
#   user); a silent install (/S) puts it there, for whom it installs.
# - The Start menu: smptool's manual (docs/smptool.1 as text), this README,
#   the uninstaller.
# - .smp registered as "SMP image", with "Convert to PDF with smptool" as an
#   action (beside the file, NAME.smp.pdf); left alone at uninstalling when
#   another program has taken .smp since.
# - Uninstall.exe removes every file, shortcut, registry entry and the PATH
#   entry it added; /S uninstalls silently.
find_program(TARN_MAKENSIS makensis)
if(NOT TARN_MAKENSIS)
  message(STATUS "No makensis (Debian's nsis): the Windows installer is not built")
  return()
endif()
list(APPEND CPACK_GENERATOR NSIS)

# The manual as text, for the Start menu.
find_program(TARN_GROFF groff REQUIRED)
set(manual ${TARN_WINDOWS_TEXTS}/smptool-manual.txt)
execute_process(COMMAND ${TARN_GROFF} -man -Tutf8 -P-cbou ${PROJECT_SOURCE_DIR}/docs/smptool.1
  OUTPUT_VARIABLE text RESULT_VARIABLE status ERROR_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "groff could not set docs/smptool.1 as text")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/smptool.1)
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${manual} "${text}")
install(FILES ${manual} DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_NSIS_PACKAGE_NAME "TarnSmp ${PROJECT_VERSION}")
set(CPACK_NSIS_DISPLAY_NAME "TarnSmp ${PROJECT_VERSION}")
set(CPACK_PACKAGE_INSTALL_DIRECTORY TarnSmp)
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY TarnSmp)
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES")
set(CPACK_NSIS_MODIFY_PATH ON)
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
set(CPACK_NSIS_UNINSTALL_NAME Uninstall)
set(CPACK_NSIS_INSTALLED_ICON_NAME "bin\\\\smptool.exe")
set(CPACK_RESOURCE_FILE_LICENSE ${TARN_WINDOWS_TEXTS}/licences/LICENCE-TarnSmp.txt)
set(CPACK_NSIS_MENU_LINKS "share/doc/TarnSmp/smptool-manual.txt" "smptool manual"
                          "README-Windows.txt" "README (Windows)")
# A silent install takes the options page's place: smptool on PATH for
# whom it installs (the options are read from the page's file after this).
file(WRITE ${PROJECT_BINARY_DIR}/nsis-preinstall.nsh [=[
  IfSilent 0 tarnPathChosen
    !insertmacro MUI_INSTALLOPTIONS_WRITE "NSIS.InstallOptions.ini" "Field 2" "State" "0"
    StrCmp $SV_ALLUSERS "AllUsers" 0 tarnPathForUser
      !insertmacro MUI_INSTALLOPTIONS_WRITE "NSIS.InstallOptions.ini" "Field 3" "State" "1"
      Goto tarnPathChosen
    tarnPathForUser:
      !insertmacro MUI_INSTALLOPTIONS_WRITE "NSIS.InstallOptions.ini" "Field 4" "State" "1"
  tarnPathChosen:
]=])
# In a file of its own: CPack would take the quotes out of the script.
set(CPACK_NSIS_EXTRA_PREINSTALL_COMMANDS "!include '${PROJECT_BINARY_DIR}/nsis-preinstall.nsh'")
file(WRITE ${PROJECT_BINARY_DIR}/nsis-install.nsh [=[
  WriteRegStr SHCTX "Software\Classes\.smp" "" "TarnSmp.SmpImage"
  WriteRegStr SHCTX "Software\Classes\TarnSmp.SmpImage" "" "SMP image"
  WriteRegStr SHCTX "Software\Classes\TarnSmp.SmpImage\DefaultIcon" "" "$INSTDIR\bin\smptool.exe,0"
  WriteRegStr SHCTX "Software\Classes\TarnSmp.SmpImage\shell\convert" "" "Convert to PDF with smptool"
  WriteRegStr SHCTX "Software\Classes\TarnSmp.SmpImage\shell\convert\command" "" '"$INSTDIR\bin\smptool.exe" convert "%1" "%1.pdf"'
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
]=])
# In a file of its own: CPack would take the quotes out of the script.
set(CPACK_NSIS_EXTRA_INSTALL_COMMANDS "!include '${PROJECT_BINARY_DIR}/nsis-install.nsh'")
file(WRITE ${PROJECT_BINARY_DIR}/nsis-uninstall.nsh [=[
  ReadRegStr $0 SHCTX "Software\Classes\.smp" ""
  StrCmp $0 "TarnSmp.SmpImage" 0 +2
    DeleteRegKey SHCTX "Software\Classes\.smp"
  DeleteRegKey SHCTX "Software\Classes\TarnSmp.SmpImage"
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
]=])
# In a file of its own: CPack would take the quotes out of the script.
set(CPACK_NSIS_EXTRA_UNINSTALL_COMMANDS "!include '${PROJECT_BINARY_DIR}/nsis-uninstall.nsh'")
# CPack's uninstaller removes Software\TarnSmp\TarnSmp but not the vendor's
# key above it; the last commands it runs after that are the Start menu's.
file(WRITE ${PROJECT_BINARY_DIR}/nsis-delete-icons.nsh [=[
  DeleteRegKey /ifempty SHCTX "Software\TarnSmp"
]=])
set(CPACK_NSIS_DELETE_ICONS_EXTRA "!include '${PROJECT_BINARY_DIR}/nsis-delete-icons.nsh'")
# The installer holds what the ZIP holds, not the debug files.
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/TarnCPackOptions.cmake)
file(WRITE ${CPACK_PROJECT_CONFIG_FILE} [=[
if(CPACK_GENERATOR STREQUAL "NSIS")
  set(CPACK_COMPONENTS_ALL Unspecified)
  set(CPACK_COMPONENT_UNSPECIFIED_HIDDEN TRUE)
  set(CPACK_COMPONENT_UNSPECIFIED_REQUIRED TRUE)
  # The installed folder is the archive's top folder itself.
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
  set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY OFF)
endif()
]=])
