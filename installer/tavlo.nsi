; Tavlo's per-user setup program and uninstaller (makensis, see tools/make-release.py).
; Defines from the command line: VERSION (x.y.z), TAVLO_EXE, UPDATER_EXE, OUTFILE, PUBLISHER, WEBSITE.
; No administrator rights: the program goes to %LOCALAPPDATA%\Programs\Tavlo, everything registered is
; under HKEY_CURRENT_USER. /S installs silently with the defaults; "uninstall.exe /S" keeps the user's data.

Unicode true
; The 64-bit stub: the programs are x64 only, and a 64-bit Wine cannot start the 32-bit one.
Target amd64-unicode
ManifestDPIAware true
RequestExecutionLevel user
SetCompressor /SOLID lzma

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include nsDialogs.nsh

!ifndef VERSION | TAVLO_EXE | UPDATER_EXE | OUTFILE
  !error "makensis needs -DVERSION, -DTAVLO_EXE, -DUPDATER_EXE and -DOUTFILE"
!endif
!ifndef PUBLISHER
  !define PUBLISHER "Tavlo"
!endif
!ifndef WEBSITE
  !define WEBSITE "https://tavlo.app/"
!endif

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Tavlo"
; The dock's settings window reads and writes the same value.
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
!define RUN_VALUE "Tavlo"

Name "Tavlo"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Tavlo"
; Installing again goes over the existing installation.
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"

!define MUI_ABORTWARNING
!define MUI_COMPONENTSPAGE_NODESC
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_FUNCTION startDock
!insertmacro MUI_PAGE_FINISH

UninstPage custom un.optionsShow un.optionsLeave
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "SimpChinese"
; The dock's own interface font, on every Windows 10 and 11 (the language file's SimSun is not).
SetFont /LANG=${LANG_SIMPCHINESE} "Microsoft YaHei UI" 9
BrandingText "Tavlo ${VERSION}"

VIAddVersionKey /LANG=${LANG_SIMPCHINESE} "ProductName" "Tavlo"
VIAddVersionKey /LANG=${LANG_SIMPCHINESE} "FileDescription" "Tavlo 安装程序"
VIAddVersionKey /LANG=${LANG_SIMPCHINESE} "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=${LANG_SIMPCHINESE} "FileVersion" "${VERSION}.0"
VIAddVersionKey /LANG=${LANG_SIMPCHINESE} "ProductVersion" "${VERSION}.0"
VIAddVersionKey /LANG=${LANG_SIMPCHINESE} "LegalCopyright" "© ${PUBLISHER}"

; --- Ending running programs ------------------------------------------------------------------------
; Terminates every process whose executable is the file given on the stack (compared without regard to
; case), waits up to 5 s for each, then 500 ms more while the system lets go of its files: the way the
; updater ends the dock. Nothing is reported.
!macro DEFINE_END_PROCESSES prefix
Function ${prefix}endProcessesOf
  Exch $R0
  Push $R1
  Push $R2
  Push $R3
  Push $R4
  Push $R5
  Push $R6
  Push $R7
  Push $R8
  StrCpy $R8 0
  System::Call 'kernel32::GetCurrentProcessId() i .R6'
  ; TH32CS_SNAPPROCESS; a failed snapshot is INVALID_HANDLE_VALUE.
  System::Call 'kernel32::CreateToolhelp32Snapshot(i 2, i 0) p .R1'
  ${If} $R1 P<> -1
    ; PROCESSENTRY32W is 568 bytes on x64: dwSize, cntUsage, th32ProcessID, ...
    System::Alloc 568
    Pop $R2
    System::Call '*$R2(i 568)'
    System::Call 'kernel32::Process32FirstW(p R1, p R2) i .R3'
    ${DoWhile} $R3 <> 0
      System::Call '*$R2(i, i, i .R4)'
      ${If} $R4 <> $R6
        ; PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE | SYNCHRONIZE
        System::Call 'kernel32::OpenProcess(i 0x101001, i 0, i R4) p .R5'
        ${If} $R5 P<> 0
          System::Call 'kernel32::QueryFullProcessImageNameW(p R5, i 0, w .R7, *i ${NSIS_MAX_STRLEN}) i .R3'
          ${If} $R3 <> 0
          ${AndIf} $R7 == $R0
            System::Call 'kernel32::TerminateProcess(p R5, i 0)'
            System::Call 'kernel32::WaitForSingleObject(p R5, i 5000)'
            StrCpy $R8 1
          ${EndIf}
          System::Call 'kernel32::CloseHandle(p R5)'
        ${EndIf}
      ${EndIf}
      System::Call 'kernel32::Process32NextW(p R1, p R2) i .R3'
    ${Loop}
    System::Free $R2
    System::Call 'kernel32::CloseHandle(p R1)'
  ${EndIf}
  ${If} $R8 = 1
    Sleep 500
  ${EndIf}
  Pop $R8
  Pop $R7
  Pop $R6
  Pop $R5
  Pop $R4
  Pop $R3
  Pop $R2
  Pop $R1
  Pop $R0
FunctionEnd

; The updater first: it would start the dock again after an update.
Function ${prefix}endTavlo
  Push "$INSTDIR\updater.exe"
  Call ${prefix}endProcessesOf
  Push "$INSTDIR\Tavlo.exe"
  Call ${prefix}endProcessesOf
FunctionEnd
!macroend
!insertmacro DEFINE_END_PROCESSES ""
!insertmacro DEFINE_END_PROCESSES "un."

; --- Installing ---------------------------------------------------------------------------------------
Section "Tavlo" SecProgram
  SectionIn RO
  Call endTavlo
  SetOutPath "$INSTDIR"
  SetOverwrite on
  File "/oname=Tavlo.exe" "${TAVLO_EXE}"
  File "/oname=updater.exe" "${UPDATER_EXE}"
  ; An updater staged by an earlier update would later replace the one installed now.
  Delete "$INSTDIR\updater.exe.new"
  ; The dock's resource folders; config.json and the user's icons are never touched.
  CreateDirectory "$INSTDIR\resources\icons\apps"
  CreateDirectory "$INSTDIR\resources\icons\groups"
  CreateDirectory "$INSTDIR\resources\icons\ui"
  CreateDirectory "$INSTDIR\resources\themes"
  CreateDirectory "$INSTDIR\resources\sounds"
  CreateDirectory "$INSTDIR\resources\lang"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortcut "$SMPROGRAMS\Tavlo.lnk" "$INSTDIR\Tavlo.exe" "" "$INSTDIR\Tavlo.exe" 0

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Tavlo"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "URLInfoAbout" "${WEBSITE}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\Tavlo.exe,0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ; The program files in KB, as "Apps & features" shows it.
  ${GetSize} "$INSTDIR" "/M=*.exe /S=0K /G=0" $0 $1 $2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Section "开机自启" SecStartup
SectionEnd

Section "-startup registration"
  ${If} ${SectionIsSelected} ${SecStartup}
    WriteRegStr HKCU "${RUN_KEY}" "${RUN_VALUE}" '"$INSTDIR\Tavlo.exe"'
  ${Else}
    Call removeOwnStartup
  ${EndIf}
SectionEnd

; The Run value is removed only when it starts this installation: another copy of the dock may own it.
!macro DEFINE_REMOVE_STARTUP prefix
Function ${prefix}removeOwnStartup
  Push $0
  ReadRegStr $0 HKCU "${RUN_KEY}" "${RUN_VALUE}"
  ${If} $0 == '"$INSTDIR\Tavlo.exe"'
  ${OrIf} $0 == "$INSTDIR\Tavlo.exe"
    DeleteRegValue HKCU "${RUN_KEY}" "${RUN_VALUE}"
  ${EndIf}
  Pop $0
FunctionEnd
!macroend
!insertmacro DEFINE_REMOVE_STARTUP ""
!insertmacro DEFINE_REMOVE_STARTUP "un."

Function .onInit
  ; "开机自启" is offered on for a first installation; over an existing one it keeps what the user chose.
  ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 != ""
    ReadRegStr $1 HKCU "${RUN_KEY}" "${RUN_VALUE}"
    ${If} $1 == ""
      !insertmacro UnselectSection ${SecStartup}
    ${EndIf}
  ${EndIf}
FunctionEnd

Function startDock
  ; Started in its own folder, with its quoted path as the whole command line.
  SetOutPath "$INSTDIR"
  Exec '"$INSTDIR\Tavlo.exe"'
FunctionEnd

Function .onInstSuccess
  ; The finish page offers the start; a silent installation has none and starts the dock itself.
  ${If} ${Silent}
    Call startDock
  ${EndIf}
FunctionEnd

; --- Uninstalling -------------------------------------------------------------------------------------
Var RemoveDataBox
Var RemoveData

Function un.onInit
  StrCpy $RemoveData ${BST_UNCHECKED}
FunctionEnd

Function un.optionsShow
  !insertmacro MUI_HEADER_TEXT "卸载 Tavlo" "从本机卸载 Tavlo。"
  nsDialogs::Create 1018
  Pop $0
  ${If} $0 == error
    Abort
  ${EndIf}
  ${NSD_CreateLabel} 0 0 100% 36u "将从以下文件夹卸载 Tavlo：$\r$\n$INSTDIR$\r$\n$\r$\n配置 (config.json) 和 resources\icons 下的图标默认保留，再次安装后仍可使用。"
  Pop $0
  ${NSD_CreateCheckbox} 0 48u 100% 12u "同时删除配置和图标"
  Pop $RemoveDataBox
  ${NSD_SetState} $RemoveDataBox $RemoveData
  GetDlgItem $0 $HWNDPARENT 1
  SendMessage $0 ${WM_SETTEXT} 0 "STR:$(^UninstallBtn)"
  nsDialogs::Show
FunctionEnd

Function un.optionsLeave
  ${NSD_GetState} $RemoveDataBox $RemoveData
FunctionEnd

Section "Uninstall"
  Call un.endTavlo
  Delete "$INSTDIR\Tavlo.exe"
  Delete "$INSTDIR\updater.exe"
  Delete "$INSTDIR\updater.exe.new"
  Delete "$INSTDIR\uninstall.exe"
  ; The programs' own log of failures nobody saw; nothing of the user's.
  Delete "$INSTDIR\diagnostics.log"
  Delete "$SMPROGRAMS\Tavlo.lnk"
  Call un.removeOwnStartup

  ; Copies of the program files that failed updates left behind.
  FindFirst $0 $1 "$INSTDIR\.backup-*"
  ${DoWhile} $1 != ""
    RMDir /r "$INSTDIR\$1"
    FindNext $0 $1
  ${Loop}
  FindClose $0

  ${If} $RemoveData == ${BST_CHECKED}
    ; config.json with its kept unreadable copies and a half-written save.
    Delete "$INSTDIR\config.json*"
    RMDir /r "$INSTDIR\resources"
  ${Else}
    ; Only the empty resource folders go; the user's icons and config.json stay.
    RMDir "$INSTDIR\resources\icons\apps"
    RMDir "$INSTDIR\resources\icons\groups"
    RMDir "$INSTDIR\resources\icons\ui"
    RMDir "$INSTDIR\resources\icons"
    RMDir "$INSTDIR\resources\themes"
    RMDir "$INSTDIR\resources\sounds"
    RMDir "$INSTDIR\resources\lang"
    RMDir "$INSTDIR\resources"
  ${EndIf}
  RMDir "$INSTDIR"
  ; Last, so that the entry disappears once everything else is done.
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
