; The Windows installer, built by tools/package-windows with Debian's makensis:
;   makensis -DVERSION=0.1.0 -DFILES=stage -DTOP=. -DOUTFILE=setup.exe thermavik.nsi
; FILES holds what goes into Program Files\Thermavik (thermavik.exe, thermavik-board.exe and
; README.txt), TOP is the checkout. The installer puts them there, adds a Start menu shortcut that keeps ComRs
; in the user's application data, and registers an uninstaller with Windows. The uninstaller
; removes what the installer put there and leaves that settings folder alone.

Unicode true
; A 64-bit installer: it sees the 64-bit Program Files and registry, as the programs do.
Target amd64-unicode
ManifestDPIAware true
; Program Files and HKLM need an administrator.
RequestExecutionLevel admin
SetCompressor /SOLID lzma

!ifndef VERSION | FILES | TOP | OUTFILE
  !error "give VERSION, FILES, TOP and OUTFILE (see the top of this file)"
!endif

!define PUBLISHER "The Thermavik developers"
!define HOMEPAGE "https://www.tovanta.example"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Thermavik"

Name "Thermavik ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Thermavik"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "Thermavik ${VERSION}"

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=0 "ProductName" "Thermavik"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=0 "FileDescription" "Thermavik ${VERSION} setup"
VIAddVersionKey /LANG=0 "LegalCopyright" "2026 ${PUBLISHER}"

!include "MUI2.nsh"
!include "FileFunc.nsh"

!define MUI_ICON "${TOP}/data/windows/thermavik.ico"
!define MUI_UNICON "${TOP}/data/windows/thermavik.ico"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; The shortcut belongs to the user who installs, as does the folder it names: in this context
; $SMPROGRAMS is that user's Start menu and $APPDATA that user's roaming application data.
!macro SHORTCUT_CONTEXT
  SetShellVarContext current
!macroend

Section "Thermavik"
  SetOutPath "$INSTDIR"
  File "${FILES}/thermavik.exe"
  File "${FILES}/thermavik-board.exe"
  ; No licence has been published; the README is the documentation.
  File "${FILES}/README.txt"
  WriteUninstaller "$INSTDIR\Uninstall.exe"

  !insertmacro SHORTCUT_CONTEXT
  CreateShortcut "$SMPROGRAMS\Thermavik.lnk" "$INSTDIR\thermavik.exe" \
    '--settings-dir "$APPDATA\Thermavik"' "$INSTDIR\thermavik.exe" 0

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Thermavik"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "URLInfoAbout" "${HOMEPAGE}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\thermavik.exe,0"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" "$0"
SectionEnd

Section "Uninstall"
  !insertmacro SHORTCUT_CONTEXT
  Delete "$SMPROGRAMS\Thermavik.lnk"
  Delete "$INSTDIR\thermavik.exe"
  Delete "$INSTDIR\thermavik-board.exe"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\Uninstall.exe"
  ; Only when empty: whatever else someone put there stays.
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
