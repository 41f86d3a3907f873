; The Windows installer of Vellaro Converter (NSIS 3, Unicode): Korean pages,
; the program folder under Program Files, a Start-menu entry and an uninstaller.
; Made by scripts/windows-package.sh, which defines SOURCE_DIR (the program
; folder), FILE_LISTS (installed.nsh and removed.nsh, made from that folder),
; MARKER (the file that marks the program as installed), ICON (the program's
; icon, also the installer's), VERSION and OUT_FILE.
; A 64-bit installer for a 64-bit program (Wine checks it with wine64 alone).
Target amd64-unicode
ManifestDPIAware true
SetCompressor /SOLID lzma
RequestExecutionLevel admin

!include "MUI2.nsh"
!include "x64.nsh"

!define PRODUCT "Vellaro Converter"
!define DISPLAY_NAME "VELLARO 지적도 변환기"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Vellaro"

Name "${DISPLAY_NAME}"
OutFile "${OUT_FILE}"
InstallDir "$PROGRAMFILES64\Vellaro"
InstallDirRegKey HKLM "Software\Vellaro" "InstallDir"
BrandingText "${DISPLAY_NAME} ${VERSION}"

!define MUI_ABORTWARNING
!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_FINISHPAGE_RUN "$INSTDIR\vellaro.exe"
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Korean"

Function .onInit
  ${IfNot} ${RunningX64}
    MessageBox MB_ICONSTOP "이 프로그램은 64비트 Windows에서만 실행됩니다."
    Abort
  ${EndIf}
  SetRegView 64
FunctionEnd

Function un.onInit
  SetRegView 64
FunctionEnd

Section "Install"
  SetOutPath "$INSTDIR"
  !include "${FILE_LISTS}\installed.nsh"
  ; The marker: the writable files go to %LOCALAPPDATA%\Vellaro.
  File "/oname=vellaro-installed" "${MARKER}"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  SetShellVarContext all
  CreateShortcut "$SMPROGRAMS\${DISPLAY_NAME}.lnk" "$INSTDIR\vellaro.exe"
  WriteRegStr HKLM "Software\Vellaro" "InstallDir" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${DISPLAY_NAME}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Vellaro"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\vellaro.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; Removes exactly what was installed: whatever else lies in the folder (an
; osmosis-0.48.3\ or java8\ added by hand) stays, and with it the folder.
Section "Uninstall"
  !include "${FILE_LISTS}\removed.nsh"
  Delete "$INSTDIR\vellaro-installed"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  SetShellVarContext all
  Delete "$SMPROGRAMS\${DISPLAY_NAME}.lnk"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  DeleteRegKey HKLM "Software\Vellaro"
SectionEnd
