; The installer of the Quarrow Screenshot Manager: per user, no elevation.
; scripts/package runs it as
;   makensis -DSTAGE=<folder with the files> -DOUTFILE=<setup.exe>
;            -DVERSION_NSH=<build>/generated/QuarrowVersion.nsh
;            -DICON=config/WARDSET.ico installer/QuarrowSetup.nsi
; Silent use: setup.exe /S [/D=folder]; the uninstaller: uninstall.exe /S.

!ifndef STAGE | OUTFILE | VERSION_NSH | ICON
  !error "STAGE, OUTFILE, VERSION_NSH and ICON must be defined (see scripts/package)"
!endif
!include "${VERSION_NSH}"

Unicode true
; Debian's nsis ships the x64 stubs; an x64 installer also runs where Wine
; has no 32-bit support.
Target amd64-unicode
RequestExecutionLevel user
ManifestDPIAware true
ManifestSupportedOS all
SetCompressor /SOLID lzma
; File times come from the package (fixed), so the bytes are reproducible.
SetDateSave on
CRCCheck on
XPStyle on

!define PRODUCT "Quarrow Screenshot Manager"
!define PUBLISHER "Quarrow"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\QuarrowScreenshotManager"
!define SETTINGS_KEY "Software\SHOTWARD"
!define STARTUP_LINK "$SMSTARTUP\SHOTWARD.lnk"
!define MENU_LINK "$SMPROGRAMS\${PRODUCT}.lnk"
; The manager reads the stop request about once a second.
!define STOP_WAIT_MS 15000

Name "${PRODUCT}"
Caption "${PRODUCT} ${QUARROW_VERSION} Setup"
BrandingText "${PRODUCT} ${QUARROW_VERSION}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
; An upgrade goes where the earlier version is.
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include WinMessages.nsh

Var ManagerWasRunning

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING

!define MUI_WELCOMEPAGE_TEXT "This installs ${PRODUCT} ${QUARROW_VERSION} for you alone; it needs no administrator rights.$\r$\n$\r$\nThe manager turns the screenshots of Morrowind, Oblivion and Skyrim into JPEG files under Documents\My Games. If it is running, Setup asks it to stop, replaces its files and starts it again; your settings and your screenshots are kept.$\r$\n$\r$\n$_CLICK"
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_TEXT "Open the settings window now"
!define MUI_FINISHPAGE_RUN_FUNCTION OpenSettings
!define MUI_FINISHPAGE_SHOWREADME
!define MUI_FINISHPAGE_SHOWREADME_TEXT "Start the manager at login"
!define MUI_FINISHPAGE_SHOWREADME_NOTCHECKED
!define MUI_FINISHPAGE_SHOWREADME_FUNCTION CreateLoginShortcut
!define MUI_PAGE_CUSTOMFUNCTION_SHOW FinishShow
!define MUI_PAGE_CUSTOMFUNCTION_LEAVE FinishLeave
!insertmacro MUI_PAGE_FINISH

!define MUI_UNCONFIRMPAGE_TEXT_TOP "${PRODUCT} will be removed from the folder below. A running manager is asked to stop first.$\r$\n$\r$\nYour settings (the registry key HKEY_CURRENT_USER\${SETTINGS_KEY}) are removed too. Your screenshots in Documents\My Games and the games' folders are not touched."
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "English"

VIProductVersion "${QUARROW_VERSION_FILE}"
VIFileVersion "${QUARROW_VERSION_FILE}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileDescription" "${PRODUCT} Setup"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileVersion" "${QUARROW_VERSION_FILE}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductVersion" "${QUARROW_VERSION_FILE}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "LegalCopyright" "Copyright (c) The Quarrow Screenshot Manager authors"
VIAddVersionKey /LANG=${LANG_ENGLISH} "OriginalFilename" "QuarrowScreenshotManager-${QUARROW_VERSION}-setup.exe"

; Adds NAME to $1 when it is in $INSTDIR and cannot be opened for writing.
!macro QuarrowFileBusy NAME
  ${If} ${FileExists} "$INSTDIR\${NAME}"
    ClearErrors
    FileOpen $0 "$INSTDIR\${NAME}" a
    ${If} ${Errors}
      StrCpy $1 "$1$\r$\n    ${NAME}"
    ${Else}
      FileClose $0
    ${EndIf}
  ${EndIf}
!macroend

; --- Routines both the installer and the uninstaller use (the uninstaller's
; functions carry the prefix "un.").
!macro QuarrowRoutines UN

; Pushes the process ID of a running SHOTWARD.exe, or 0.
Function ${UN}FindManager
  Push $0
  Push $1
  Push $2
  Push $3
  Push $4
  StrCpy $4 0
  System::Call 'kernel32::CreateToolhelp32Snapshot(i 2, i 0) p .r0'
  ${If} $0 P<> -1
    ; PROCESSENTRY32W: the process ID at offset 8, the image name at 44.
    System::Alloc 568
    Pop $1
    System::Call '*$1(i 568)'
    System::Call 'kernel32::Process32FirstW(p r0, p r1) i .r2'
    ${DoWhile} $2 <> 0
      IntPtrOp $3 $1 + 44
      System::Call '*$3(&w260 .r3)'
      ${If} $3 == "SHOTWARD.exe"
        System::Call '*$1(i, i, i .r4)'
        ${Break}
      ${EndIf}
      System::Call 'kernel32::Process32NextW(p r0, p r1) i .r2'
    ${Loop}
    System::Free $1
    System::Call 'kernel32::CloseHandle(p r0)'
  ${EndIf}
  StrCpy $0 $4
  Pop $4
  Pop $3
  Pop $2
  Pop $1
  Exch $0
FunctionEnd

; Asks a running manager to stop through the stop request the settings
; window uses and waits until no SHOTWARD.exe is left. Sets
; $ManagerWasRunning. When it does not end in time, nothing is changed and
; the installation ends.
Function ${UN}StopManager
  StrCpy $ManagerWasRunning 0
  Call ${UN}FindManager
  Pop $0
  ${If} $0 = 0
    Return
  ${EndIf}
  StrCpy $ManagerWasRunning 1
  ask:
  DetailPrint "Asking the running manager (SHOTWARD.exe) to stop..."
  WriteRegStr HKCU "${SETTINGS_KEY}\Quit" "Value" "Y"
  StrCpy $1 0
  ${Do}
    Call ${UN}FindManager
    Pop $0
    ${If} $0 = 0
    ${OrIf} $1 >= ${STOP_WAIT_MS}
      ${Break}
    ${EndIf}
    Sleep 250
    IntOp $1 $1 + 250
  ${Loop}
  ${If} $0 <> 0
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "The manager (SHOTWARD.exe) was asked to stop but is still running.$\r$\n$\r$\nNothing has been changed. Stop it from the settings window or the Task Manager, then click Retry." /SD IDCANCEL IDRETRY ask
    ; Withdrawn, so the manager does not stop later on its own.
    WriteRegStr HKCU "${SETTINGS_KEY}\Quit" "Value" ""
    DetailPrint "The manager did not stop; nothing has been changed."
    Abort "The manager did not stop; nothing has been changed."
  ${EndIf}
  DetailPrint "The manager has stopped."
FunctionEnd

; Ends the installation before anything is replaced or removed while a file
; of ours is in use (a running program's file cannot be opened for writing).
Function ${UN}CheckFilesFree
  check:
  StrCpy $1 ""
  !insertmacro QuarrowFileBusy "SHOTWARD.exe"
  !insertmacro QuarrowFileBusy "WARDSET.exe"
  !insertmacro QuarrowFileBusy "listcrc.dll"
  ${If} $1 != ""
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "These files in $INSTDIR are in use:$1$\r$\n$\r$\nNothing has been changed. Close the settings window (WARDSET.exe) and any other program using them, then click Retry." /SD IDCANCEL IDRETRY check
    DetailPrint "Files in use; nothing has been changed."
    Abort "Files in use; nothing has been changed."
  ${EndIf}
FunctionEnd

; Pushes the target of the shortcut whose path is on the stack, or "".
Function ${UN}ShortcutTarget
  Exch $0
  Push $1
  Push $2
  Push $3
  Push $4
  StrCpy $3 ""
  ; IShellLinkW and IPersistFile::Load, then IShellLinkW::GetPath.
  System::Call 'ole32::CoCreateInstance(g "{00021401-0000-0000-C000-000000000046}", p 0, i 1, g "{000214F9-0000-0000-C000-000000000046}", *p .r1) i .r4'
  ${If} $4 = 0
    System::Call '$1->0(g "{0000010b-0000-0000-C000-000000000046}", *p .r2) i .r4'
    ${If} $4 = 0
      System::Call '$2->5(w r0, i 0) i .r4'
      ${If} $4 = 0
        System::Call '$1->3(w .r3, i ${NSIS_MAX_STRLEN}, p 0, i 0) i .r4'
        ${If} $4 <> 0
          StrCpy $3 ""
        ${EndIf}
      ${EndIf}
      System::Call '$2->2()'
    ${EndIf}
    System::Call '$1->2()'
  ${EndIf}
  StrCpy $0 $3
  Pop $4
  Pop $3
  Pop $2
  Pop $1
  Exch $0
FunctionEnd

; The login shortcut goes only when it starts this installation's manager.
Function ${UN}RemoveOurLoginShortcut
  ${If} ${FileExists} "${STARTUP_LINK}"
    Push "${STARTUP_LINK}"
    Call ${UN}ShortcutTarget
    Pop $0
    ${If} $0 == "$INSTDIR\SHOTWARD.exe"
      Delete "${STARTUP_LINK}"
    ${EndIf}
  ${EndIf}
FunctionEnd

!macroend
!insertmacro QuarrowRoutines ""
!insertmacro QuarrowRoutines "un."

Section "Install"
  SetShellVarContext current
  Call StopManager
  Call CheckFilesFree

  SetOutPath "$INSTDIR"
  SetOverwrite on
  File "${STAGE}\SHOTWARD.exe"
  File "${STAGE}\WARDSET.exe"
  File "${STAGE}\listcrc.dll"
  File "${STAGE}\README.txt"
  File "${STAGE}\LICENSE"
  File "${STAGE}\THIRD-PARTY-NOTICES.txt"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  CreateShortcut "${MENU_LINK}" "$INSTDIR\WARDSET.exe" "" "$INSTDIR\WARDSET.exe" 0 SW_SHOWNORMAL "" "Settings of the ${PRODUCT}"

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${QUARROW_VERSION}"
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "VersionMajor" ${QUARROW_VERSION_MAJOR}
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "VersionMinor" ${QUARROW_VERSION_MINOR}
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\WARDSET.exe,0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K /G=0" $0 $1 $2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0

  ${If} $ManagerWasRunning = 1
    DetailPrint "Starting the manager again."
    Exec '"$INSTDIR\SHOTWARD.exe"'
  ${EndIf}
SectionEnd

Function FinishShow
  Push "${STARTUP_LINK}"
  Call ShortcutTarget
  Pop $0
  ${If} $0 == "$INSTDIR\SHOTWARD.exe"
    SendMessage $mui.FinishPage.ShowReadme ${BM_SETCHECK} ${BST_CHECKED} 0
  ${EndIf}
FunctionEnd

Function FinishLeave
  SendMessage $mui.FinishPage.ShowReadme ${BM_GETCHECK} 0 0 $0
  ${If} $0 <> ${BST_CHECKED}
    Call RemoveOurLoginShortcut
  ${EndIf}
FunctionEnd

; The same shortcut the settings window writes.
Function CreateLoginShortcut
  SetOutPath "$INSTDIR"
  CreateShortcut "${STARTUP_LINK}" "$INSTDIR\SHOTWARD.exe"
FunctionEnd

Function OpenSettings
  Exec '"$INSTDIR\WARDSET.exe"'
FunctionEnd

Section "Uninstall"
  SetShellVarContext current
  Call un.StopManager
  Call un.CheckFilesFree

  Call un.RemoveOurLoginShortcut
  Delete "${MENU_LINK}"
  ; Our files by name only: the folder may have been chosen by the player.
  Delete "$INSTDIR\SHOTWARD.exe"
  Delete "$INSTDIR\WARDSET.exe"
  Delete "$INSTDIR\listcrc.dll"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\LICENSE"
  Delete "$INSTDIR\THIRD-PARTY-NOTICES.txt"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"

  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  DeleteRegKey HKCU "${SETTINGS_KEY}"
SectionEnd
