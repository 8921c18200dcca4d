; Kolvane's Windows installer, built by makensis (Debian's nsis) from
; win/CMakeLists.txt. It installs for the current user only, with no
; administrator prompt, into %LocalAppData%\Programs\Kolvane: the program,
; a Start-menu shortcut under its Hebrew name, an optional desktop shortcut
; and an entry in the installed programs list. The uninstaller removes the
; program and its shortcuts, never the user's plans, settings
; (%LocalAppData%\Kolvane, %AppData%\Kolvane) or PDF files (Documents\סיומים).
; /S installs or uninstalls silently.
;
; makensis -DVERSION=<x.y.z> -DEXE=<kolvane.exe> -DICON=<kolvane.ico>
;          -DOUTFILE=<installer.exe> installer.nsi

Unicode true
Target amd64-unicode
ManifestDPIAware true
RequestExecutionLevel user
SetCompressor /SOLID lzma

!define NAME_HE "קולבנה"
!define PUBLISHER "Orvanta"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Kolvane"

!include "MUI2.nsh"
!include "FileFunc.nsh"

Name "${NAME_HE}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Kolvane"
ShowInstDetails nevershow
ShowUninstDetails nevershow

VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 "ProductName" "Kolvane"
VIAddVersionKey /LANG=1033 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1033 "FileDescription" "Kolvane Setup"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "© 2026 ${PUBLISHER}"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_FINISHPAGE_RUN "$INSTDIR\kolvane.exe"
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Hebrew"

Section "${NAME_HE}" SecProgram
  SectionIn RO
  SetOutPath "$INSTDIR"
  File "/oname=kolvane.exe" "${EXE}"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortcut "$SMPROGRAMS\${NAME_HE}.lnk" "$INSTDIR\kolvane.exe" "" "$INSTDIR\kolvane.exe" 0

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${NAME_HE}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\kolvane.exe,0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Section "קיצור דרך בשולחן העבודה" SecDesktop
  CreateShortcut "$DESKTOP\${NAME_HE}.lnk" "$INSTDIR\kolvane.exe" "" "$INSTDIR\kolvane.exe" 0
SectionEnd

; Only what the installer put there: the data folders are the user's.
Section "Uninstall"
  Delete "$SMPROGRAMS\${NAME_HE}.lnk"
  Delete "$DESKTOP\${NAME_HE}.lnk"
  Delete "$INSTDIR\kolvane.exe"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
