; The installer of the Quarrow Screenshot Manager: per user, no elevation.
; scripts/package runs it as
;   makensis -DSTAGE=<folder with the files> -DOUTFILE=<setup.exe>
;            -DVERSION_NSH=<build>/generated/QuarrowVersion.nsh
;            -DGAMES_NSH=<build>/generated/QuarrowGames.nsh
;            -DICON=config/WARDSET.ico installer/QuarrowSetup.nsi
;            -DNOTES=<this version's line of README.txt's Changes>
; Silent use: setup.exe /S [/D=folder]; the uninstaller: uninstall.exe /S.

; Every warning stops the build: above all "LangString ... not set in language
; table", a text missing in one of the languages.
!pragma warning error all

!ifndef STAGE | OUTFILE | VERSION_NSH | GAMES_NSH | ICON | NOTES
  !error "STAGE, OUTFILE, VERSION_NSH, GAMES_NSH, ICON and NOTES must be defined (see scripts/package)"
!endif
!include "${VERSION_NSH}"
; The games, from the list the programs use: QUARROW_GAMES_SHOWN_<language> and
; QuarrowFindGames.
!include "${GAMES_NSH}"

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
; The Start menu entry, named in Setup's language; the one of a Setup that
; stored no name (1.0.0) has the English name.
!define ENGLISH_MENU_LINK "$SMPROGRAMS\${PRODUCT}.lnk"
; Where Setup stores the entry it made, so that another language's Setup or
; the uninstaller finds it.
!define MENU_LINK_VALUE "MenuLink"
; Setup's language, for the uninstaller.
!define LANGUAGE_VALUE "Installer Language"
; The manager reads the stop request about once a second.
!define STOP_WAIT_MS 15000
!define GAMES_KEY "SOFTWARE\Bethesda Softworks"
; What the running manager holds (shared/ManagerInstance.h).
!define MANAGER_OBJECT "Local\QuarrowScreenshotManager.SHOTWARD"
; The settings window's class (config/SettingsWindow.cpp).
!define SETTINGS_WINDOW_CLASS "QuarrowSettingsWindow"
; The settings window answers WM_CLOSE at once; it may take a moment to end.
!define CLOSE_WAIT_MS 10000

Name "${PRODUCT}"
Caption "$(QW_CAPTION)"
UninstallCaption "$(QW_UNINSTALL_CAPTION)"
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
; The program of the manager that was asked to stop, started again when
; nothing is changed.
Var ManagerPath
Var OpenSettingsBox
; The welcome page's first sentence: an upgrade names both versions.
Var WelcomeLead
; The folder page's line with the whole folder, which the field below it
; may show only in part.
Var FolderWhole

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_CUSTOMFUNCTION_GUIINIT FitButtons
!define MUI_CUSTOMFUNCTION_UNGUIINIT un.FitButtons
; The language a Setup whose Windows speaks none of ours was given on the
; language page, kept with the uninstall entry (for the uninstaller, and for
; the next Setup on the same Windows).
!define MUI_LANGDLL_REGISTRY_ROOT HKCU
!define MUI_LANGDLL_REGISTRY_KEY "${UNINSTALL_KEY}"
!define MUI_LANGDLL_REGISTRY_VALUENAME "${LANGUAGE_VALUE}"

!define MUI_WELCOMEPAGE_TEXT "$(QW_WELCOME_TEXT)"
; NSIS's translated titles of the welcome and finish pages run to three
; lines with our name (German "Die Installation von ... wird
; abgeschlossen", Russian, Polish, French, Spanish): three lines' room.
!define MUI_WELCOMEPAGE_TITLE_3LINES
!insertmacro MUI_PAGE_WELCOME
!define MUI_PAGE_CUSTOMFUNCTION_SHOW DirectoryShow
!define MUI_PAGE_CUSTOMFUNCTION_LEAVE DirectoryLeave
!insertmacro MUI_PAGE_DIRECTORY
; The details stay until the player goes on.
!define MUI_FINISHPAGE_NOAUTOCLOSE
!define MUI_PAGE_CUSTOMFUNCTION_SHOW FitDetailsButton
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_TEXT "$(QW_RUN_NOW)"
!define MUI_FINISHPAGE_RUN_NOTCHECKED
!define MUI_FINISHPAGE_RUN_FUNCTION StartManagerNow
!define MUI_FINISHPAGE_SHOWREADME
!define MUI_FINISHPAGE_SHOWREADME_TEXT "$(QW_RUN_AT_LOGIN)"
!define MUI_FINISHPAGE_SHOWREADME_NOTCHECKED
!define MUI_FINISHPAGE_SHOWREADME_FUNCTION CreateLoginShortcut
!define MUI_FINISHPAGE_TITLE_3LINES
; Where the finish page's boxes stand with a three-line title (MUI2's
; Finish.nsh: the text 55u from the top, 40u high, the boxes 5u and 20u
; below it): the line said in place of Start the manager now, and our box
; below Start the manager at login.
!define FINISH_RUN_TOP 100u
!define FINISH_THIRD_BOX_TOP 140u
!define MUI_PAGE_CUSTOMFUNCTION_SHOW FinishShow
!define MUI_PAGE_CUSTOMFUNCTION_LEAVE FinishLeave
!insertmacro MUI_PAGE_FINISH

; The box above the folder holds about two lines.
!define MUI_UNCONFIRMPAGE_TEXT_TOP "$(QW_UNCONFIRM_TOP)"
; Beside the folder there is room for about a dozen characters.
!define MUI_UNCONFIRMPAGE_TEXT_LOCATION "$(QW_UNCONFIRM_FOLDER)"
!insertmacro MUI_UNPAGE_CONFIRM
!define MUI_UNFINISHPAGE_NOAUTOCLOSE
!define MUI_PAGE_CUSTOMFUNCTION_SHOW un.FitDetailsButton
!insertmacro MUI_UNPAGE_INSTFILES

; NSIS's own texts of its pages in each language the programs speak; the
; first is the one Setup falls back to.
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "SimpChinese"
!insertmacro MUI_LANGUAGE "Russian"
!insertmacro MUI_LANGUAGE "German"
!insertmacro MUI_LANGUAGE "French"
!insertmacro MUI_LANGUAGE "Spanish"
!insertmacro MUI_LANGUAGE "Polish"
!insertmacro MUI_LANGUAGE "PortugueseBR"
!insertmacro MUI_LANGUAGE "Japanese"
; Ours, one file a language (UTF-8 with a BOM), so that a native speaker
; corrects one file.
!include "lang\English.nsh"
!include "lang\SimpChinese.nsh"
!include "lang\Russian.nsh"
!include "lang\German.nsh"
!include "lang\French.nsh"
!include "lang\Spanish.nsh"
!include "lang\Polish.nsh"
!include "lang\PortugueseBR.nsh"
!include "lang\Japanese.nsh"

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

; Sets $2 to LANG when the language $0 (or its primary language, $1) is it.
!macro QuarrowLanguageIs LANG
  ${If} $2 = 0
    IntOp $3 ${LANG} & 0x3FF
    ${If} $0 = ${LANG}
    ${OrIf} $1 = $3
      StrCpy $2 ${LANG}
    ${EndIf}
  ${EndIf}
!macroend

; Sets $1 to the widest of its width and TEXT's, drawn on the outer window's
; button ID.
!macro QuarrowWidest UN ID TEXT
  GetDlgItem $2 $HWNDPARENT ${ID}
  Push $2
  Push "${TEXT}"
  Call ${UN}CaptionWidth
  Pop $3
  ${If} $3 > $1
    StrCpy $1 $3
  ${EndIf}
!macroend

; Gives the outer window's button ID the width of the text $1 and half its
; height beside it, when it has less; it keeps its right edge, less $0, what
; the buttons right of it grew, which it adds to $0.
!macro QuarrowFitOuterButton ID
  GetDlgItem $2 $HWNDPARENT ${ID}
  System::Call '*(i 0, i 0, i 0, i 0) p .r3'
  System::Call 'user32::GetWindowRect(p r2, p r3)'
  System::Call 'user32::MapWindowPoints(p 0, p $HWNDPARENT, p r3, i 2)'
  System::Call '*$3(i .r4, i .r5, i .r6, i .r7)'
  System::Free $3
  IntOp $7 $7 - $5
  IntOp $8 $7 / 2
  IntOp $8 $8 + $1
  IntOp $9 $6 - $4
  IntOp $6 $6 - $0
  ${If} $8 > $9
    IntOp $0 $0 + $8
    IntOp $0 $0 - $9
    StrCpy $9 $8
  ${EndIf}
  IntOp $4 $6 - $9
  ; SWP_NOZORDER | SWP_NOACTIVATE
  System::Call 'user32::SetWindowPos(p r2, p 0, i r4, i r5, i r9, i r7, i 0x14)'
!macroend

; --- Routines both the installer and the uninstaller use (the uninstaller's
; functions carry the prefix "un.").
!macro QuarrowRoutines UN

; Pushes 1 when a manager runs in this session, else 0: the running manager
; holds this session-local object for its whole life (a program that is only
; named SHOTWARD.exe does not), and one made by a manager with other rights
; denies access but exists.
Function ${UN}ManagerRunning
  Push $0
  Push $1
  System::Call 'kernel32::OpenMutexW(i 0x00100000, i 0, w "${MANAGER_OBJECT}") p .r0 ?e'
  Pop $1
  ${If} $0 P<> 0
    System::Call 'kernel32::CloseHandle(p r0)'
    StrCpy $0 1
  ${ElseIf} $1 = 5
    StrCpy $0 1
  ${Else}
    StrCpy $0 0
  ${EndIf}
  Pop $1
  Exch $0
FunctionEnd

; Sets $ManagerPath to the program of the running manager, so that it can be
; started again: a SHOTWARD.exe of this session, the installed one when it
; runs. Left as it is when none can be read.
Function ${UN}FindManagerProgram
  Push $0
  Push $1
  Push $2
  Push $3
  Push $4
  Push $5
  Push $6
  Push $7
  StrCpy $7 ""
  System::Call 'kernel32::GetCurrentProcessId() i .r4'
  System::Call 'kernel32::ProcessIdToSessionId(i r4, *i .r6)'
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
        System::Call 'kernel32::ProcessIdToSessionId(i r4, *i .r5) i .r2'
        ${If} $2 <> 0
        ${AndIf} $5 = $6
          ; PROCESS_QUERY_LIMITED_INFORMATION
          System::Call 'kernel32::OpenProcess(i 0x1000, i 0, i r4) p .r4'
          ${If} $4 P<> 0
            System::Call 'kernel32::QueryFullProcessImageNameW(p r4, i 0, w .r5, *i ${NSIS_MAX_STRLEN}) i .r2'
            System::Call 'kernel32::CloseHandle(p r4)'
            ${If} $2 <> 0
              ${If} $7 == ""
                StrCpy $7 $5
              ${EndIf}
              ${If} $5 == "$INSTDIR\SHOTWARD.exe"
                StrCpy $7 $5
                ${Break}
              ${EndIf}
            ${EndIf}
          ${EndIf}
        ${EndIf}
      ${EndIf}
      System::Call 'kernel32::Process32NextW(p r0, p r1) i .r2'
    ${Loop}
    System::Free $1
    System::Call 'kernel32::CloseHandle(p r0)'
  ${EndIf}
  ${If} $7 != ""
    StrCpy $ManagerPath $7
  ${EndIf}
  Pop $7
  Pop $6
  Pop $5
  Pop $4
  Pop $3
  Pop $2
  Pop $1
  Pop $0
FunctionEnd

; Asks a running manager to stop through the stop request the settings
; window uses and waits until the session's manager has ended. Sets
; $ManagerWasRunning and $ManagerPath. When it does not end in time, nothing
; is changed and the installation ends.
Function ${UN}StopManager
  StrCpy $ManagerWasRunning 0
  StrCpy $ManagerPath "$INSTDIR\SHOTWARD.exe"
  Call ${UN}ManagerRunning
  Pop $0
  ${If} $0 = 0
    Return
  ${EndIf}
  Call ${UN}FindManagerProgram
  ask:
  DetailPrint "$(QW_ASKING_STOP)"
  WriteRegStr HKCU "${SETTINGS_KEY}\Quit" "Value" "Y"
  StrCpy $1 0
  ${Do}
    Call ${UN}ManagerRunning
    Pop $0
    ${If} $0 = 0
    ${OrIf} $1 >= ${STOP_WAIT_MS}
      ${Break}
    ${EndIf}
    Sleep 250
    IntOp $1 $1 + 250
  ${Loop}
  ${If} $0 <> 0
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$(QW_STILL_RUNNING_BOX)" /SD IDCANCEL IDRETRY ask
    ; Withdrawn, so the manager does not stop later on its own.
    WriteRegStr HKCU "${SETTINGS_KEY}\Quit" "Value" ""
    DetailPrint "$(QW_DID_NOT_STOP)"
    Abort "$(QW_DID_NOT_STOP)"
  ${EndIf}
  ; The session object goes a moment before the process has quite ended,
  ; and its program file stays in use until then.
  ${If} ${FileExists} "$ManagerPath"
    StrCpy $1 0
    ${Do}
      ClearErrors
      FileOpen $2 "$ManagerPath" a
      ${IfNot} ${Errors}
        FileClose $2
        ${Break}
      ${EndIf}
      ${If} $1 >= 5000
        ${Break}
      ${EndIf}
      Sleep 100
      IntOp $1 $1 + 100
    ${Loop}
  ${EndIf}
  StrCpy $ManagerWasRunning 1
  DetailPrint "$(QW_STOPPED)"
FunctionEnd

; Starts again the manager that StopManager stopped, once.
Function ${UN}RestartManager
  ${If} $ManagerWasRunning = 1
    StrCpy $ManagerWasRunning 0
    ${If} ${FileExists} "$ManagerPath"
      DetailPrint "$(QW_STARTING_AGAIN)"
      Exec '"$ManagerPath"'
    ${EndIf}
  ${EndIf}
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
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$(QW_FILES_IN_USE_BOX)" /SD IDCANCEL IDRETRY check
    Call ${UN}RestartManager
    DetailPrint "$(QW_FILES_IN_USE)"
    Abort "$(QW_FILES_IN_USE)"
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

; Pushes the language of ours that the number on the stack names, or 0: the
; language itself or a regional variant of it (de-AT is German, pt-PT
; Brazilian Portuguese, es-MX Spanish). Traditional Chinese is not taken for
; Simplified: its readers get the language page.
Function ${UN}OurLanguage
  Exch $0
  Push $1
  Push $2
  Push $3
  IntOp $0 $0 & 0xFFFF
  IntOp $1 $0 & 0x3FF
  StrCpy $2 0
  ; Chinese (4): zh-CN, zh-SG and neutral Simplified only.
  ${If} $1 = 4
  ${AndIf} $0 <> 0x0804
  ${AndIf} $0 <> 0x1004
  ${AndIf} $0 <> 0x0004
    StrCpy $1 -1
    StrCpy $0 -1
  ${EndIf}
  !insertmacro QuarrowLanguageIs ${LANG_ENGLISH}
  !insertmacro QuarrowLanguageIs ${LANG_SIMPCHINESE}
  !insertmacro QuarrowLanguageIs ${LANG_RUSSIAN}
  !insertmacro QuarrowLanguageIs ${LANG_GERMAN}
  !insertmacro QuarrowLanguageIs ${LANG_FRENCH}
  !insertmacro QuarrowLanguageIs ${LANG_SPANISH}
  !insertmacro QuarrowLanguageIs ${LANG_POLISH}
  !insertmacro QuarrowLanguageIs ${LANG_PORTUGUESEBR}
  !insertmacro QuarrowLanguageIs ${LANG_JAPANESE}
  StrCpy $0 $2
  Pop $3
  Pop $2
  Pop $1
  Exch $0
FunctionEnd

; Pushes the language of ours that Windows is shown in, or 0.
Function ${UN}DisplayLanguage
  Push $0
  System::Call 'kernel32::GetUserDefaultUILanguage() i .r0'
  Push $0
  Call ${UN}OurLanguage
  Exch
  Pop $0
FunctionEnd

; Removes the shortcut whose path is on the stack when it starts WARDSET.exe
; in the folder below it on the stack: an entry of ours, never one of
; another program.
Function ${UN}RemoveOurMenuLink
  Exch $0
  Exch
  Exch $1
  Push $2
  ${If} ${FileExists} "$0"
    Push "$0"
    Call ${UN}ShortcutTarget
    Pop $2
    ${If} $1 != ""
    ${AndIf} $2 == "$1\WARDSET.exe"
      Delete "$0"
    ${EndIf}
  ${EndIf}
  Pop $2
  Pop $1
  Pop $0
FunctionEnd

; Pushes the Start menu entry's file name an earlier Setup stored, or "" when
; there is none or it is not a plain name of a shortcut.
Function ${UN}StoredMenuLink
  Push $0
  Push $1
  Push $2
  ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "${MENU_LINK_VALUE}"
  StrCpy $1 $0 4 -4
  ${If} $1 != ".lnk"
    StrCpy $0 ""
  ${EndIf}
  StrCpy $1 0
  ${Do}
    StrCpy $2 $0 1 $1
    ${If} $2 == ""
      ${Break}
    ${EndIf}
    ${If} $2 == "\"
    ${OrIf} $2 == "/"
    ${OrIf} $2 == ":"
      StrCpy $0 ""
      ${Break}
    ${EndIf}
    IntOp $1 $1 + 1
  ${Loop}
  Pop $2
  Pop $1
  Exch $0
FunctionEnd

; Pushes the width in pixels of the text on the stack ("&" marking its key)
; drawn in the font of the window below it on the stack.
Function ${UN}CaptionWidth
  Exch $0
  Exch
  Exch $1
  Push $2
  Push $3
  Push $4
  Push $5
  System::Call 'user32::GetDC(p r1) p .r2'
  SendMessage $1 ${WM_GETFONT} 0 0 $3
  System::Call 'gdi32::SelectObject(p r2, p r3) p .r4'
  System::Call '*(i 0, i 0, i 0, i 0) p .r5'
  ; DT_CALCRECT | DT_SINGLELINE
  System::Call 'user32::DrawTextW(p r2, w r0, i -1, p r5, i 0x420)'
  System::Call '*$5(i, i, i .r0, i)'
  System::Free $5
  System::Call 'gdi32::SelectObject(p r2, p r4)'
  System::Call 'user32::ReleaseDC(p r1, p r2)'
  Pop $5
  Pop $4
  Pop $3
  Pop $2
  Pop $1
  Exch $0
FunctionEnd

; NSIS's buttons have one width for every language, and some of its
; translations need more (German "&Deinstallieren", Japanese
; "インストール(&I)" at 144 DPI): Back, Next and Cancel grow to the widest
; text each shows, leftwards, as the buttons of Windows' own wizards do.
Function ${UN}FitButtons
  Push $0
  Push $1
  Push $2
  Push $3
  Push $4
  Push $5
  Push $6
  Push $7
  Push $8
  Push $9
  StrCpy $0 0
  StrCpy $1 0
  !insertmacro QuarrowWidest "${UN}" 2 "$(^CancelBtn)"
  !insertmacro QuarrowFitOuterButton 2
  StrCpy $1 0
  !insertmacro QuarrowWidest "${UN}" 1 "$(^NextBtn)"
  !insertmacro QuarrowWidest "${UN}" 1 "$(^InstallBtn)"
  !insertmacro QuarrowWidest "${UN}" 1 "$(^UninstallBtn)"
  !insertmacro QuarrowWidest "${UN}" 1 "$(^CloseBtn)"
  !insertmacro QuarrowWidest "${UN}" 1 "$(MUI_BUTTONTEXT_FINISH)"
  !insertmacro QuarrowFitOuterButton 1
  StrCpy $1 0
  !insertmacro QuarrowWidest "${UN}" 3 "$(^BackBtn)"
  !insertmacro QuarrowFitOuterButton 3
  Pop $9
  Pop $8
  Pop $7
  Pop $6
  Pop $5
  Pop $4
  Pop $3
  Pop $2
  Pop $1
  Pop $0
FunctionEnd

; The progress page's Show details grows to its text, rightwards.
Function ${UN}FitDetailsButton
  Push $0
  Push $1
  Push $2
  Push $3
  FindWindow $0 "#32770" "" $HWNDPARENT
  GetDlgItem $1 $0 1027
  Push $1
  Push "$(^ShowDetailsBtn)"
  Call ${UN}CaptionWidth
  Pop $2
  System::Call '*(i 0, i 0, i 0, i 0) p .r3'
  System::Call 'user32::GetWindowRect(p r1, p r3)'
  System::Call 'user32::MapWindowPoints(p 0, p r0, p r3, i 2)'
  System::Call '*$3(i .r4, i .r5, i .r6, i .r7)'
  System::Free $3
  IntOp $7 $7 - $5
  IntOp $3 $7 / 2
  IntOp $2 $2 + $3
  IntOp $3 $6 - $4
  ${If} $2 > $3
    System::Call 'user32::SetWindowPos(p r1, p 0, i r4, i r5, i r2, i r7, i 0x14)'
  ${EndIf}
  Pop $3
  Pop $2
  Pop $1
  Pop $0
FunctionEnd

!macroend
!insertmacro QuarrowRoutines ""
!insertmacro QuarrowRoutines "un."

; Pushes 1 when the folder on the stack holds any file or folder, else 0.
Function FolderHoldsFiles
  Exch $0
  Push $1
  Push $2
  StrCpy $2 0
  ClearErrors
  FindFirst $1 $0 "$0\*"
  ${DoUntil} ${Errors}
    ${If} $0 != "."
    ${AndIf} $0 != ".."
      StrCpy $2 1
      ${Break}
    ${EndIf}
    FindNext $1 $0
  ${Loop}
  FindClose $1
  StrCpy $0 $2
  Pop $2
  Pop $1
  Exch $0
FunctionEnd

; A chosen folder that holds files of the player's gets a folder of our own
; inside it, so that nothing of the player's is overwritten or, later,
; removed. An earlier installation's folder is ours.
Function UseOwnFolder
  ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "InstallLocation"
  ; Stored by an earlier Setup perhaps as it was given, with "..".
  ${If} $0 != ""
    System::Call 'kernel32::GetFullPathNameW(w r0, i ${NSIS_MAX_STRLEN}, w .r0, p 0)'
  ${EndIf}
  ${If} $0 != ""
  ${AndIf} $0 == $INSTDIR
    Return
  ${EndIf}
  Push $INSTDIR
  Call FolderHoldsFiles
  Pop $0
  ${If} $0 = 0
    Return
  ${EndIf}
  StrCpy $INSTDIR "$INSTDIR\${PRODUCT}"
  Push $INSTDIR
  Call FolderHoldsFiles
  Pop $0
  ${If} $0 = 1
    MessageBox MB_OK|MB_ICONEXCLAMATION "$(QW_OTHER_FILES_BOX)" /SD IDOK
    Abort "$(QW_OTHER_FILES)"
  ${EndIf}
FunctionEnd

; Pushes 1 when $INSTDIR\WARDSET.exe runs (its file cannot be opened for
; writing), else 0.
Function SettingsProgramBusy
  Push $0
  Push $1
  StrCpy $1 ""
  !insertmacro QuarrowFileBusy "WARDSET.exe"
  ${If} $1 == ""
    StrCpy $0 0
  ${Else}
    StrCpy $0 1
  ${EndIf}
  Pop $1
  Exch $0
FunctionEnd

; The open settings window holds WARDSET.exe, which an upgrade replaces:
; Setup offers to close it as the player would (WM_CLOSE to its window) and
; waits until it has ended. Declined, not closed in time, or in a silent
; installation, nothing has been changed or stopped.
Function CloseSettingsWindow
  Call SettingsProgramBusy
  Pop $0
  ${If} $0 = 0
    Return
  ${EndIf}
  ; A settings window just started holds its file a moment before its
  ; window stands: wait for the window before anything is stopped.
  StrCpy $1 0
  ${Do}
    FindWindow $2 "${SETTINGS_WINDOW_CLASS}"
    ${If} $2 <> 0
    ${OrIf} $1 >= ${CLOSE_WAIT_MS}
      ${Break}
    ${EndIf}
    Sleep 250
    IntOp $1 $1 + 250
  ${Loop}
  ${If} $2 = 0
    ; Held by a program Setup finds no window of: nothing is stopped.
    MessageBox MB_OK|MB_ICONEXCLAMATION "$(QW_WARDSET_IN_USE_BOX)" /SD IDOK
    DetailPrint "$(QW_WARDSET_IN_USE)"
    Abort "$(QW_WARDSET_IN_USE)"
  ${EndIf}
  MessageBox MB_OKCANCEL|MB_ICONQUESTION "$(QW_CLOSE_WINDOW_BOX)" /SD IDCANCEL IDOK close
  DetailPrint "$(QW_WINDOW_OPEN)"
  Abort "$(QW_WINDOW_OPEN)"
  close:
  DetailPrint "$(QW_CLOSING_WINDOW)"
  SendMessage $2 ${WM_CLOSE} 0 0 /TIMEOUT=5000
  StrCpy $1 0
  ${Do}
    Call SettingsProgramBusy
    Pop $0
    ${If} $0 = 0
    ${OrIf} $1 >= ${CLOSE_WAIT_MS}
      ${Break}
    ${EndIf}
    Sleep 250
    IntOp $1 $1 + 250
  ${Loop}
  ${If} $0 <> 0
    MessageBox MB_OK|MB_ICONEXCLAMATION "$(QW_WINDOW_NOT_CLOSED_BOX)" /SD IDOK
    DetailPrint "$(QW_WINDOW_NOT_CLOSED)"
    Abort "$(QW_WINDOW_NOT_CLOSED)"
  ${EndIf}
  DetailPrint "$(QW_WINDOW_CLOSED)"
FunctionEnd

; Above the field, the folder whole on one line, shortened in the middle
; (SS_PATHELLIPSIS) when it is longer than the line.
Function DirectoryShow
  ; Dialog units, 0 to 300 wide, between the page's text and the field's frame.
  System::Call '*(i 0, i 48, i 300, i 10) p .r1'
  System::Call 'user32::MapDialogRect(p $mui.DirectoryPage, p r1)'
  System::Call '*$1(i .r2, i .r3, i .r4, i .r5)'
  System::Free $1
  ; WS_CHILD | WS_VISIBLE | SS_PATHELLIPSIS | SS_NOPREFIX
  System::Call 'user32::CreateWindowExW(i 0, w "STATIC", w "$INSTDIR", i 0x50008080, i r2, i r3, i r4, i r5, p $mui.DirectoryPage, p 1300, p 0, p 0) p .r0'
  StrCpy $FolderWhole $0
  SendMessage $mui.DirectoryPage ${WM_GETFONT} 0 0 $1
  SendMessage $FolderWhole ${WM_SETFONT} $1 1
FunctionEnd

Function .onVerifyInstDir
  ${If} $FolderWhole != ""
    SendMessage $FolderWhole ${WM_SETTEXT} 0 "STR:$INSTDIR"
  ${EndIf}
FunctionEnd

; Said before installing: a chosen folder that holds files of the player's
; gets a folder of our own inside it (UseOwnFolder).
Function DirectoryLeave
  ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 != ""
    System::Call 'kernel32::GetFullPathNameW(w r0, i ${NSIS_MAX_STRLEN}, w .r0, p 0)'
  ${EndIf}
  System::Call 'kernel32::GetFullPathNameW(w "$INSTDIR", i ${NSIS_MAX_STRLEN}, w .r1, p 0) i .r2'
  ${If} $2 = 0
    StrCpy $1 $INSTDIR
  ${EndIf}
  ; C:\ keeps its separator.
  StrLen $2 $1
  StrCpy $3 $1 1 -1
  ${If} $3 == "\"
  ${AndIf} $2 > 3
    IntOp $2 $2 - 1
    StrCpy $1 $1 $2
  ${EndIf}
  ${If} $0 != ""
  ${AndIf} $0 == $1
    Return
  ${EndIf}
  Push $1
  Call FolderHoldsFiles
  Pop $2
  ${If} $2 = 1
    ; Cancel stays on the page.
    MessageBox MB_OKCANCEL|MB_ICONINFORMATION "$(QW_OWN_FOLDER_BOX)" IDOK +2
    Abort
  ${EndIf}
FunctionEnd

; Pushes the player's security identifier as text (S-1-5-...), or "".
Function PlayerSid
  Push $0
  Push $1
  Push $2
  Push $3
  Push $4
  StrCpy $4 ""
  ; TOKEN_QUERY of the own process's token; TokenUser (1) holds the SID first.
  System::Call 'advapi32::OpenProcessToken(p -1, i 8, *p .r0) i .r1'
  ${If} $1 <> 0
    System::Alloc 256
    Pop $2
    System::Call 'advapi32::GetTokenInformation(p r0, i 1, p r2, i 256, *i .r3) i .r1'
    ${If} $1 <> 0
      System::Call '*$2(p .r3)'
      System::Call 'advapi32::ConvertSidToStringSidW(p r3, *p .r1) i .r3'
      ${If} $3 <> 0
        System::Call '*$1(&w${NSIS_MAX_STRLEN} .r4)'
        System::Call 'kernel32::LocalFree(p r1)'
      ${EndIf}
    ${EndIf}
    System::Free $2
    System::Call 'kernel32::CloseHandle(p r0)'
  ${EndIf}
  StrCpy $0 $4
  Pop $4
  Pop $3
  Pop $2
  Pop $1
  Exch $0
FunctionEnd

; $INSTDIR made full and canonical ("." and ".." resolved, one separator
; between names), so that the tests below and the stored location see the
; folder it really names: C:\Users\<you>\..\Public is not in the profile.
Function CanonicalFolder
  System::Call 'kernel32::GetFullPathNameW(w "$INSTDIR", i ${NSIS_MAX_STRLEN}, w .r0, p 0) i .r1'
  ${If} $1 = 0
  ${OrIf} $1 >= ${NSIS_MAX_STRLEN}
    MessageBox MB_OK|MB_ICONEXCLAMATION "$(QW_BAD_FOLDER_BOX)" /SD IDOK
    Abort "$(QW_BAD_FOLDER)"
  ${EndIf}
  ; C:\ keeps its separator.
  StrLen $1 $0
  StrCpy $2 $0 1 -1
  ${If} $2 == "\"
  ${AndIf} $1 > 3
    IntOp $1 $1 - 1
    StrCpy $0 $0 $1
  ${EndIf}
  StrCpy $INSTDIR $0
FunctionEnd

; Pushes 1 when $INSTDIR is outside the player's profile, else 0.
Function OutsideProfile
  Push $0
  Push $1
  StrLen $0 "$PROFILE\"
  StrCpy $1 "$INSTDIR\" $0
  ${If} $1 == "$PROFILE\"
    StrCpy $0 0
  ${Else}
    StrCpy $0 1
  ${EndIf}
  Pop $1
  Exch $0
FunctionEnd

; Pushes 1 when the folder on the stack is owned by the user of Setup's
; token, or by the owner the token gives what it makes (what a folder Setup
; makes is owned by), else 0.
Function FolderOwnedByPlayer
  Exch $0
  Push $1
  Push $2
  Push $3
  Push $4
  Push $5
  Push $6
  StrCpy $6 0
  ; SE_FILE_OBJECT (1), OWNER_SECURITY_INFORMATION (1).
  System::Call 'advapi32::GetNamedSecurityInfoW(w r0, i 1, i 1, *p .r1, p 0, p 0, p 0, *p .r2) i .r3'
  ${If} $3 = 0
    System::Call 'advapi32::OpenProcessToken(p -1, i 8, *p .r4) i .r3'
    ${If} $3 <> 0
      System::Alloc 256
      Pop $5
      ; TokenUser (1) and TokenOwner (4) both begin with the SID's address.
      System::Call 'advapi32::GetTokenInformation(p r4, i 1, p r5, i 256, *i .r3) i .r3'
      ${If} $3 <> 0
        System::Call '*$5(p .r3)'
        System::Call 'advapi32::EqualSid(p r1, p r3) i .r3'
        ${If} $3 <> 0
          StrCpy $6 1
        ${EndIf}
      ${EndIf}
      System::Call 'advapi32::GetTokenInformation(p r4, i 4, p r5, i 256, *i .r3) i .r3'
      ${If} $3 <> 0
        System::Call '*$5(p .r3)'
        System::Call 'advapi32::EqualSid(p r1, p r3) i .r3'
        ${If} $3 <> 0
          StrCpy $6 1
        ${EndIf}
      ${EndIf}
      System::Free $5
      System::Call 'kernel32::CloseHandle(p r4)'
    ${EndIf}
    System::Call 'kernel32::LocalFree(p r2)'
  ${EndIf}
  StrCpy $0 $6
  Pop $6
  Pop $5
  Pop $4
  Pop $3
  Pop $2
  Pop $1
  Exch $0
FunctionEnd

; Pushes 1 when an existing $INSTDIR outside the profile belongs to another
; user, else 0. Its owner can always give itself write access again, after
; icacls too, and replace SHOTWARD.exe, which runs at the player's login.
Function FolderOfAnother
  Push $0
  Call OutsideProfile
  Pop $0
  ${If} $0 = 1
  ${AndIf} ${FileExists} "$INSTDIR\*"
    Push $INSTDIR
    Call FolderOwnedByPlayer
    Pop $0
    IntOp $0 1 - $0
  ${Else}
    StrCpy $0 0
  ${EndIf}
  Exch $0
FunctionEnd

; Ends the installation, before anything is changed, when the folder is
; another user's.
Function RefuseFolderOfAnother
  Call FolderOfAnother
  Pop $0
  ${If} $0 = 1
    MessageBox MB_OK|MB_ICONEXCLAMATION "$(QW_FOLDER_OF_ANOTHER_BOX)" /SD IDOK
    Abort "$(QW_FOLDER_OF_ANOTHER)"
  ${EndIf}
FunctionEnd

; A folder outside the player's profile inherits what its parent grants,
; often the right of every user to change files: it gets an ACL of its own,
; full control for the player, SYSTEM and the Administrators only. Inside the
; profile the profile's own ACL already is that.
Function ProtectFolder
  Call OutsideProfile
  Pop $0
  ${If} $0 = 0
    Return
  ${EndIf}
  ; Made by another user since RefuseFolderOfAnother looked: it stays theirs.
  Call FolderOfAnother
  Pop $0
  ${If} $0 = 1
    MessageBox MB_OK|MB_ICONEXCLAMATION "$(QW_FOLDER_OF_ANOTHER_BOX)" /SD IDOK
    Call RestartManager
    Abort "$(QW_FOLDER_OF_ANOTHER)"
  ${EndIf}
  Call PlayerSid
  Pop $2
  protect:
  StrCpy $0 1
  ${If} $2 != ""
    DetailPrint "$(QW_RESTRICTING)"
    nsExec::ExecToLog '"$SYSDIR\icacls.exe" "$INSTDIR" /inheritance:r /grant:r "*$2:(OI)(CI)F" "*S-1-5-18:(OI)(CI)F" "*S-1-5-32-544:(OI)(CI)F"'
    Pop $0
  ${EndIf}
  ${If} $0 != 0
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$(QW_RESTRICT_FAILED_BOX)" /SD IDCANCEL IDRETRY protect
    ; Only an empty folder goes: one that Setup has just made.
    RMDir "$INSTDIR"
    Call RestartManager
    Abort "$(QW_RESTRICT_FAILED)"
  ${EndIf}
FunctionEnd

; Sets $1 to 1 when the game's folder is registered and exists.
!macro QuarrowGameFound GAME
  ReadRegStr $0 HKLM "${GAMES_KEY}\${GAME}" "Installed Path"
  ${If} $0 != ""
  ${AndIf} ${FileExists} "$0\*"
    StrCpy $1 1
  ${EndIf}
!macroend

; Pushes 1 when a supported game is installed (as the manager finds them).
Function GameFound
  Push $0
  Push $1
  StrCpy $1 0
  ; The games' installers write to the 32-bit view.
  SetRegView 32
  !insertmacro QuarrowFindGames
  SetRegView default
  StrCpy $0 $1
  Pop $1
  Exch $0
FunctionEnd

Function .onInit
  ; Windows' display language when it is one of ours; else the language page
  ; (not in a silent installation), where a language chosen once is kept.
  Call DisplayLanguage
  Pop $0
  ${If} $0 <> 0
    StrCpy $LANGUAGE $0
  ${Else}
    StrCpy $LANGUAGE ${LANG_ENGLISH}
    !insertmacro MUI_LANGDLL_DISPLAY
    ; A stored language may be a regional one, or no language at all.
    Push $LANGUAGE
    Call OurLanguage
    Pop $0
    ${If} $0 = 0
      StrCpy $LANGUAGE ${LANG_ENGLISH}
    ${Else}
      StrCpy $LANGUAGE $0
    ${EndIf}
  ${EndIf}
  StrCpy $WelcomeLead "$(QW_WELCOME_NEW)"
  ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "DisplayVersion"
  ${If} $0 != ""
  ${AndIf} $0 != "${QUARROW_VERSION}"
    StrCpy $WelcomeLead "$(QW_WELCOME_UPGRADE)"
  ${EndIf}
FunctionEnd

Section "Install"
  SetShellVarContext current
  Call CanonicalFolder
  Call UseOwnFolder
  Call RefuseFolderOfAnother
  ; Before the manager is stopped: an open window would leave it stopped for
  ; nothing.
  Call CloseSettingsWindow
  Call StopManager
  Call CheckFilesFree

  ${IfNot} ${FileExists} "$INSTDIR\*"
    CreateDirectory "$INSTDIR"
  ${EndIf}
  Call ProtectFolder
  SetOutPath "$INSTDIR"
  SetOverwrite on
  File "${STAGE}\SHOTWARD.exe"
  File "${STAGE}\WARDSET.exe"
  File "${STAGE}\listcrc.dll"
  File "${STAGE}\README.txt"
  File "${STAGE}\README.zh-CN.txt"
  File "${STAGE}\README.ru.txt"
  File "${STAGE}\README.de.txt"
  File "${STAGE}\README.fr.txt"
  File "${STAGE}\README.es.txt"
  File "${STAGE}\README.pl.txt"
  File "${STAGE}\README.pt-BR.txt"
  File "${STAGE}\README.ja.txt"
  File "${STAGE}\LICENSE"
  File "${STAGE}\THIRD-PARTY-NOTICES.txt"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  ; The earlier Setup's entry, perhaps in another language or to the folder
  ; it installed into, goes: the player finds one entry, in this language.
  ReadRegStr $3 HKCU "${UNINSTALL_KEY}" "InstallLocation"
  Call StoredMenuLink
  Pop $4
  ${If} $4 != ""
    Push $INSTDIR
    Push "$SMPROGRAMS\$4"
    Call RemoveOurMenuLink
    Push $3
    Push "$SMPROGRAMS\$4"
    Call RemoveOurMenuLink
  ${EndIf}
  Push $INSTDIR
  Push "${ENGLISH_MENU_LINK}"
  Call RemoveOurMenuLink
  Push $3
  Push "${ENGLISH_MENU_LINK}"
  Call RemoveOurMenuLink
  CreateShortcut "$SMPROGRAMS\$(QW_MENU_NAME).lnk" "$INSTDIR\WARDSET.exe" "" "$INSTDIR\WARDSET.exe" 0 SW_SHOWNORMAL "" "$(QW_MENU_DESCRIPTION)"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "${MENU_LINK_VALUE}" "$(QW_MENU_NAME).lnk"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "${LANGUAGE_VALUE}" $LANGUAGE

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${QUARROW_VERSION}"
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "VersionMajor" ${QUARROW_VERSION_MAJOR}
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "VersionMinor" ${QUARROW_VERSION_MINOR}
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\WARDSET.exe,0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  ; The support fields of Apps & features: the installed README in Setup's
  ; language (each has its Changes section; the notes below are the English
  ; README.txt's) and the notes themselves.
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Readme" "$INSTDIR\$(QW_README)"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "HelpLink" "$INSTDIR\$(QW_README)"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "URLUpdateInfo" "$INSTDIR\$(QW_README)"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Comments" "${NOTES}"
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K /G=0" $0 $1 $2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0

  ; The manager that was running is the one that runs again.
  Call RestartManager
SectionEnd

Function FinishShow
  Push "${STARTUP_LINK}"
  Call ShortcutTarget
  Pop $0
  ${If} $0 == "$INSTDIR\SHOTWARD.exe"
    SendMessage $mui.FinishPage.ShowReadme ${BM_SETCHECK} ${BST_CHECKED} 0
  ${EndIf}
  Call ManagerRunning
  Pop $0
  ${If} $0 = 1
    ; Said as a fact in place of the box, which there is nothing to tick for.
    ShowWindow $mui.FinishPage.Run ${SW_HIDE}
    ${NSD_CreateLabel} 120u ${FINISH_RUN_TOP} 195u 10u "$(QW_MANAGER_RUNNING)"
    Pop $0
    SetCtlColors $0 "${MUI_TEXTCOLOR}" "${MUI_BGCOLOR}"
  ${Else}
    Call GameFound
    Pop $0
    ${If} $0 = 1
      SendMessage $mui.FinishPage.Run ${BM_SETCHECK} ${BST_CHECKED} 0
    ${EndIf}
  ${EndIf}
  ; The finish page has room for a third box below the two of its own.
  ${NSD_CreateCheckbox} 120u ${FINISH_THIRD_BOX_TOP} 195u 10u "$(QW_OPEN_SETTINGS)"
  Pop $OpenSettingsBox
  SetCtlColors $OpenSettingsBox "${MUI_TEXTCOLOR}" "${MUI_BGCOLOR}"
FunctionEnd

Function FinishLeave
  SendMessage $mui.FinishPage.ShowReadme ${BM_GETCHECK} 0 0 $0
  ${If} $0 <> ${BST_CHECKED}
    Call RemoveOurLoginShortcut
  ${EndIf}
  SendMessage $OpenSettingsBox ${BM_GETCHECK} 0 0 $0
  ${If} $0 = ${BST_CHECKED}
    Exec '"$INSTDIR\WARDSET.exe"'
  ${EndIf}
FunctionEnd

; The same shortcut the settings window writes.
Function CreateLoginShortcut
  SetOutPath "$INSTDIR"
  CreateShortcut "${STARTUP_LINK}" "$INSTDIR\SHOTWARD.exe"
FunctionEnd

Function StartManagerNow
  Call ManagerRunning
  Pop $0
  ${If} $0 = 0
    Exec '"$INSTDIR\SHOTWARD.exe"'
  ${EndIf}
FunctionEnd

; The uninstaller speaks the language Setup spoke; without one stored (or an
; unknown one), Windows' display language when it is one of ours, else
; English. It asks no language: there is nothing to choose for.
Function un.onInit
  ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "${LANGUAGE_VALUE}"
  ${If} $0 != ""
    Push $0
    Call un.OurLanguage
    Pop $1
    ${If} $1 = $0
      StrCpy $LANGUAGE $0
      Return
    ${EndIf}
  ${EndIf}
  Call un.DisplayLanguage
  Pop $0
  ${If} $0 <> 0
    StrCpy $LANGUAGE $0
  ${Else}
    StrCpy $LANGUAGE ${LANG_ENGLISH}
  ${EndIf}
FunctionEnd

; The installation folder's final path, which each file's is compared with.
Var FolderFinal

; Pushes the final path (\\?\...) of the folder on the stack, where it
; really is, or "" when it cannot be opened.
Function un.FinalPath
  Exch $0
  Push $1
  Push $2
  ; FILE_READ_ATTRIBUTES; FILE_FLAG_BACKUP_SEMANTICS.
  System::Call 'kernel32::CreateFileW(w r0, i 0x80, i 7, p 0, i 3, i 0x02000000, p 0) p .r1'
  StrCpy $0 ""
  ${If} $1 P<> -1
    System::Call 'kernel32::GetFinalPathNameByHandleW(p r1, w .r0, i ${NSIS_MAX_STRLEN}, i 0) i .r2'
    ${If} $2 = 0
    ${OrIf} $2 >= ${NSIS_MAX_STRLEN}
      StrCpy $0 ""
    ${EndIf}
    System::Call 'kernel32::CloseHandle(p r1)'
  ${EndIf}
  Pop $2
  Pop $1
  Exch $0
FunctionEnd

; Removes $INSTDIR\<the name on the stack> only when it really is the regular
; file in the folder: Wine shows a Unix link as a plain file, and deleting it
; by name deletes what it leads to. Checked and deleted through one handle,
; so what goes is what was checked; anything else is left alone.
Function un.RemoveOwnFile
  Exch $0
  Push $1
  Push $2
  Push $3
  Push $4
  Push $5
  StrCpy $4 0
  ; DELETE | FILE_READ_ATTRIBUTES; FILE_FLAG_OPEN_REPARSE_POINT.
  System::Call 'kernel32::CreateFileW(w "$INSTDIR\$0", i 0x10080, i 7, p 0, i 3, i 0x00200000, p 0) p .r1'
  ${If} $1 P<> -1
    System::Call 'kernel32::GetFinalPathNameByHandleW(p r1, w .r2, i ${NSIS_MAX_STRLEN}, i 0) i .r3'
    ${If} $3 > 0
    ${AndIf} $3 < ${NSIS_MAX_STRLEN}
    ${AndIf} $FolderFinal != ""
    ${AndIf} $2 == "$FolderFinal\$0"
      ; BY_HANDLE_FILE_INFORMATION begins with the attributes: no folder, no
      ; reparse point.
      System::Alloc 52
      Pop $5
      System::Call 'kernel32::GetFileInformationByHandle(p r1, p r5) i .r3'
      System::Call '*$5(i .r2)'
      System::Free $5
      ${If} $3 <> 0
        IntOp $2 $2 & 0x410
        ${If} $2 = 0
          ; FileDispositionInfo (4): deleted when the handle closes.
          System::Call 'kernel32::SetFileInformationByHandle(p r1, i 4, *i 1, i 4) i .r4'
        ${EndIf}
      ${EndIf}
    ${EndIf}
    System::Call 'kernel32::CloseHandle(p r1)'
    ${If} $4 = 0
      DetailPrint "$(QW_LEFT_FILE)"
    ${EndIf}
  ${EndIf}
  Pop $5
  Pop $4
  Pop $3
  Pop $2
  Pop $1
  Pop $0
FunctionEnd

!macro QuarrowRemoveOwnFile NAME
  Push "${NAME}"
  Call un.RemoveOwnFile
!macroend

Section "Uninstall"
  SetShellVarContext current
  Call un.StopManager
  Call un.CheckFilesFree

  Call un.RemoveOurLoginShortcut
  ; The entry Setup made, under the name it stored, an entry of 1.0.0 (its
  ; English name) and one in this language.
  Call un.StoredMenuLink
  Pop $4
  ${If} $4 != ""
    Push $INSTDIR
    Push "$SMPROGRAMS\$4"
    Call un.RemoveOurMenuLink
  ${EndIf}
  Push $INSTDIR
  Push "${ENGLISH_MENU_LINK}"
  Call un.RemoveOurMenuLink
  Push $INSTDIR
  Push "$SMPROGRAMS\$(QW_MENU_NAME).lnk"
  Call un.RemoveOurMenuLink
  ; Our files by name only: the folder may have been chosen by the player.
  Push $INSTDIR
  Call un.FinalPath
  Pop $FolderFinal
  !insertmacro QuarrowRemoveOwnFile "SHOTWARD.exe"
  !insertmacro QuarrowRemoveOwnFile "WARDSET.exe"
  !insertmacro QuarrowRemoveOwnFile "listcrc.dll"
  !insertmacro QuarrowRemoveOwnFile "README.txt"
  !insertmacro QuarrowRemoveOwnFile "README.zh-CN.txt"
  !insertmacro QuarrowRemoveOwnFile "README.ru.txt"
  !insertmacro QuarrowRemoveOwnFile "README.de.txt"
  !insertmacro QuarrowRemoveOwnFile "README.fr.txt"
  !insertmacro QuarrowRemoveOwnFile "README.es.txt"
  !insertmacro QuarrowRemoveOwnFile "README.pl.txt"
  !insertmacro QuarrowRemoveOwnFile "README.pt-BR.txt"
  !insertmacro QuarrowRemoveOwnFile "README.ja.txt"
  !insertmacro QuarrowRemoveOwnFile "LICENSE"
  !insertmacro QuarrowRemoveOwnFile "THIRD-PARTY-NOTICES.txt"
  !insertmacro QuarrowRemoveOwnFile "uninstall.exe"
  RMDir "$INSTDIR"

  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  ; The settings, the folders added and the manager's status.
  DeleteRegKey HKCU "${SETTINGS_KEY}"
  ; The manager's log, by name; its folder only when nothing else is left.
  Delete "$LOCALAPPDATA\${PRODUCT}\manager.log"
  Delete "$LOCALAPPDATA\${PRODUCT}\manager.log.1"
  RMDir "$LOCALAPPDATA\${PRODUCT}"

  ; A manager of another copy, stopped for nothing, runs again.
  ${If} $ManagerPath != "$INSTDIR\SHOTWARD.exe"
    Call un.RestartManager
  ${EndIf}
SectionEnd
