; The Windows installer, built by tools/package-windows with Debian's makensis:
;   makensis -DVERSION=0.1.0 -DFILES=stage -DTOP=. -DOUTFILE=setup.exe thermavik.nsi
; FILES holds what goes into Program Files\Thermavik (thermavik.exe, thermavik-board.exe and
; README.txt), TOP is the checkout. The installer is for every user of the machine: it puts
; them there, adds a shortcut to the common Start menu and registers an uninstaller with
; Windows. The shortcut names no folder of any user: the program keeps ComRs in the
; %APPDATA%\Thermavik of whoever runs it. The uninstaller removes what the installer put there
; and leaves each user's settings and records alone, and says so. In English and Chinese.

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
!define MUI_ABORTWARNING
; The language asked at the start (not when silent) is the uninstaller's too.
!define MUI_LANGDLL_REGISTRY_ROOT HKLM
!define MUI_LANGDLL_REGISTRY_KEY "${UNINSTALL_KEY}"
!define MUI_LANGDLL_REGISTRY_VALUENAME "InstallerLanguage"

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_TEXT "$(RunNow)"
!define MUI_FINISHPAGE_RUN_FUNCTION RunAsTheDesktopsUser
!insertmacro MUI_PAGE_FINISH

!define MUI_UNCONFIRMPAGE_TEXT_TOP "$(KeepsSettings)"
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "SimpChinese"

LangString RunNow ${LANG_ENGLISH} "Run Thermavik now"
LangString RunNow ${LANG_SIMPCHINESE} "立即运行 Thermavik"
LangString KeepsSettings ${LANG_ENGLISH} \
  "Thermavik will be removed from this computer. Each user's settings (%APPDATA%\Thermavik) \
and the records and pictures saved with it stay where they are."
LangString KeepsSettings ${LANG_SIMPCHINESE} \
  "将从这台计算机上删除 Thermavik。每个用户的设置（%APPDATA%\Thermavik）以及用它保存的记录和图片都会保留。"
LangString SettingsKept ${LANG_ENGLISH} "Kept: each user's settings and records."
LangString SettingsKept ${LANG_SIMPCHINESE} "已保留：每个用户的设置和记录。"

; $SMPROGRAMS is the Start menu of all users, and the uninstaller looks there too.
Function .onInit
  SetShellVarContext all
  !insertmacro MUI_LANGDLL_DISPLAY
FunctionEnd

Function un.onInit
  SetShellVarContext all
  !insertmacro MUI_UNGETLANGUAGE
FunctionEnd

; The installer runs as the administrator who typed the password; the program started at its
; end belongs to the user at the desktop, so that its settings go into that user's folder.
; Explorer runs as that user and starts what it is given.
Function RunAsTheDesktopsUser
  Exec '"$WINDIR\explorer.exe" "$INSTDIR\thermavik.exe"'
FunctionEnd

Section "Thermavik"
  SetOutPath "$INSTDIR"
  File "${FILES}/thermavik.exe"
  File "${FILES}/thermavik-board.exe"
  ; No licence has been published; the README is the documentation.
  File "${FILES}/README.txt"
  WriteUninstaller "$INSTDIR\Uninstall.exe"

  ; An earlier installer put the shortcut in the installing user's own Start menu.
  SetShellVarContext current
  Delete "$SMPROGRAMS\Thermavik.lnk"
  SetShellVarContext all
  CreateShortcut "$SMPROGRAMS\Thermavik.lnk" "$INSTDIR\thermavik.exe" "" \
    "$INSTDIR\thermavik.exe" 0

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Thermavik"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "URLInfoAbout" "${HOMEPAGE}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\thermavik.exe,0"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  ; Also after a silent install, whose pages do not run: the uninstaller speaks the same.
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallerLanguage" "$LANGUAGE"
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" "$0"
SectionEnd

; Only what the installer put there: no user's settings folder, no record, no picture.
Section "Uninstall"
  Delete "$SMPROGRAMS\Thermavik.lnk"
  Delete "$INSTDIR\thermavik.exe"
  Delete "$INSTDIR\thermavik-board.exe"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\Uninstall.exe"
  ; Only when empty: whatever else someone put there stays.
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  DetailPrint "$(SettingsKept)"
SectionEnd
