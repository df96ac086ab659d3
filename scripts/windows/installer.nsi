; The installer of the Windows build. Made by scripts/windows/package.sh:
;   makensis -INPUTCHARSET UTF8 -DVERSION=1.0 -DDEPLOY=dir -DOUTFILE=setup.exe
;            -DICON=file.ico -DSUPPORT_URL=https://... installer.nsi
;
; One install per computer, for the current user (the default: no
; administrator rights) or for every user (asks for them). Command line:
;   /S            silent
;   /CurrentUser  for the current user, into %LOCALAPPDATA%\Programs
;   /AllUsers     for every user, into Program Files: fails with exit code
;                 740 when the installer does not run as administrator
;   /AddToPath    also puts the program's folder on PATH (orvena-check)
;   /D=folder     another folder (last, as NSIS wants it)
; Exit codes besides NSIS's own (0 done, 1 cancelled, 2 aborted):
;   3 a running copy of the program did not close
;   4 the other mode's install is there and was not removed
;   740 for every user, without administrator rights
; An install over an earlier one keeps its folder and the user's settings
; (HKCU\Software\Orvena\Orvena Assistant); a running copy is asked to close
; first (the program's Local\OrvenaAssistant mutex and close event).
Unicode true
Target amd64-unicode   ; a 32-bit installer installs nothing silently under Wine
ManifestDPIAware true
RequestExecutionLevel user

!define NAME "Помощник «Орвена»"
!define NAME_GENITIVE "Помощника «Орвена»"
!define NAME_EN "Orvena site check assistant"
!define PUBLISHER "Орвена"
!define EXE "orvena-assistant.exe"
!define FOLDER "Orvena Assistant"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\OrvenaAssistant"
!define SETTINGS_KEY "Software\Orvena\Orvena Assistant"
; The window program's names (app/runningcopy.cpp).
!define RUNNING_MUTEX "Local\OrvenaAssistant"
!define CLOSE_EVENT "Local\OrvenaAssistantClose"
; How long a running copy gets to close, in steps of 100 ms.
!define CLOSE_WAIT_STEPS 100
!define EXIT_NOT_CLOSED 3
!define EXIT_OTHER_INSTALL 4
!define EXIT_ELEVATION_REQUIRED 740   ; ERROR_ELEVATION_REQUIRED

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include nsDialogs.nsh
!include WinMessages.nsh
!include Sections.nsh
!include StrFunc.nsh
${Using:StrFunc} StrStr
${Using:StrFunc} UnStrStr

Name "${NAME}"
Caption "$(CaptionSetup)"
UninstallCaption "$(CaptionUninstall)"
OutFile "${OUTFILE}"
SetCompressor /SOLID lzma
; A file that cannot be replaced (a program still running from the folder)
; stops the install instead of being skipped.
AllowSkipFiles off
!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_ABORTWARNING_TEXT "$(AbortWarning)"
!define MUI_UNABORTWARNING
!define MUI_UNABORTWARNING_TEXT "$(UnAbortWarning)"

VIProductVersion "${VERSION}.0.0"
VIFileVersion "${VERSION}.0.0"
VIAddVersionKey /LANG=1049 "ProductName" "${NAME}"
VIAddVersionKey /LANG=1049 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1049 "FileDescription" "Установка ${NAME_GENITIVE}"
VIAddVersionKey /LANG=1049 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1049 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1049 "LegalCopyright" "© ${PUBLISHER}"
VIAddVersionKey /LANG=1033 "ProductName" "${NAME_EN}"
VIAddVersionKey /LANG=1033 "CompanyName" "Orvena"
VIAddVersionKey /LANG=1033 "FileDescription" "${NAME_EN} setup"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "© Orvena"

Var Mode            ; CurrentUser or AllUsers
Var ModeGiven       ; 1: /CurrentUser or /AllUsers on the command line
Var Elevated        ; 1: the installer runs with administrator rights
Var ModePage
Var ModeCurrentUser
Var ModeAllUsers

; The pages. Texts that the language files phrase with the name in the
; nominative where Russian needs the genitive are given here.
!define MUI_WELCOMEPAGE_TITLE "$(WelcomeTitle)"
!define MUI_WELCOMEPAGE_TEXT "$(WelcomeText)"
!insertmacro MUI_PAGE_WELCOME
Page custom ModePageShow ModePageLeave
!define MUI_PAGE_HEADER_SUBTEXT "$(ComponentsSubtitle)"
!define MUI_COMPONENTSPAGE_TEXT_TOP "$(ComponentsTop)"
!insertmacro MUI_PAGE_COMPONENTS
!define MUI_PAGE_HEADER_SUBTEXT "$(DirectorySubtitle)"
!define MUI_DIRECTORYPAGE_TEXT_DESTINATION "$(DirectoryDestination)"
!insertmacro MUI_PAGE_DIRECTORY
!define MUI_PAGE_HEADER_SUBTEXT "$(InstallingSubtitle)"
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_TITLE "$(FinishTitle)"
!define MUI_FINISHPAGE_TEXT "$(FinishText)"
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_TEXT "$(FinishRun)"
!define MUI_FINISHPAGE_RUN_FUNCTION StartProgram
!insertmacro MUI_PAGE_FINISH

!define MUI_PAGE_HEADER_TEXT "$(UnConfirmTitle)"
!define MUI_PAGE_HEADER_SUBTEXT "$(UnConfirmSubtitle)"
!insertmacro MUI_UNPAGE_CONFIRM
!define MUI_PAGE_HEADER_SUBTEXT "$(UnUninstallingSubtitle)"
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "Russian"
!insertmacro MUI_LANGUAGE "English"

LangString CaptionSetup ${LANG_RUSSIAN} "Установка ${NAME_GENITIVE}"
LangString CaptionSetup ${LANG_ENGLISH} "${NAME_EN} Setup"
LangString CaptionUninstall ${LANG_RUSSIAN} "Удаление ${NAME_GENITIVE}"
LangString CaptionUninstall ${LANG_ENGLISH} "${NAME_EN} Uninstall"
LangString WelcomeTitle ${LANG_RUSSIAN} "Установка ${NAME_GENITIVE}"
LangString WelcomeTitle ${LANG_ENGLISH} "Welcome to the ${NAME_EN} Setup"
LangString WelcomeText ${LANG_RUSSIAN} "Программа установит ${NAME} на этот компьютер.$\r$\n$\r$\n${NAME} проверяет, почему сайт может быть недоступен, и подсказывает, что делать.$\r$\n$\r$\nНажмите «Далее», чтобы продолжить."
LangString WelcomeText ${LANG_ENGLISH} "Setup will install the ${NAME_EN} on this computer.$\r$\n$\r$\nClick Next to continue."
LangString ModeTitle ${LANG_RUSSIAN} "Для кого установить"
LangString ModeTitle ${LANG_ENGLISH} "Choose Users"
LangString ModeSubtitle ${LANG_RUSSIAN} "Выберите, кто будет пользоваться программой на этом компьютере."
LangString ModeSubtitle ${LANG_ENGLISH} "Choose who will use the program on this computer."
LangString ModeCurrentUser ${LANG_RUSSIAN} "Только для меня (права администратора не нужны)"
LangString ModeCurrentUser ${LANG_ENGLISH} "Only for me (no administrator rights needed)"
LangString ModeAllUsers ${LANG_RUSSIAN} "Для всех пользователей компьютера (нужны права администратора)"
LangString ModeAllUsers ${LANG_ENGLISH} "For all users of this computer (administrator rights needed)"
LangString ComponentsSubtitle ${LANG_RUSSIAN} "Выберите, что установить."
LangString ComponentsSubtitle ${LANG_ENGLISH} "Choose what to install."
LangString ComponentsTop ${LANG_RUSSIAN} "Команда orvena-check проверяет сайты из командной строки. Чтобы запускать её из любой папки, добавьте папку программы в переменную PATH."
LangString ComponentsTop ${LANG_ENGLISH} "The orvena-check command checks sites from the command line. To start it from any folder, add the program's folder to PATH."
LangString SectionProgram ${LANG_RUSSIAN} "${NAME}"
LangString SectionProgram ${LANG_ENGLISH} "${NAME_EN}"
LangString SectionPath ${LANG_RUSSIAN} "Добавить orvena-check в PATH"
LangString SectionPath ${LANG_ENGLISH} "Add orvena-check to PATH"
LangString DirectorySubtitle ${LANG_RUSSIAN} "Выберите папку для установки ${NAME_GENITIVE}."
LangString DirectorySubtitle ${LANG_ENGLISH} "Choose the folder in which to install the ${NAME_EN}."
LangString DirectoryDestination ${LANG_RUSSIAN} "Папка установки"
LangString DirectoryDestination ${LANG_ENGLISH} "Destination Folder"
LangString InstallingSubtitle ${LANG_RUSSIAN} "Подождите, идёт копирование файлов ${NAME_GENITIVE}…"
LangString InstallingSubtitle ${LANG_ENGLISH} "Please wait while the ${NAME_EN} is being installed."
LangString FinishTitle ${LANG_RUSSIAN} "Установка завершена"
LangString FinishTitle ${LANG_ENGLISH} "Completing the ${NAME_EN} Setup"
LangString FinishText ${LANG_RUSSIAN} "${NAME} установлен на этот компьютер. Его можно запустить из меню «Пуск».$\r$\n$\r$\nНажмите «Готово», чтобы закрыть программу установки."
LangString FinishText ${LANG_ENGLISH} "The ${NAME_EN} has been installed on this computer. Start it from the Start menu.$\r$\n$\r$\nClick Finish to close Setup."
LangString FinishRun ${LANG_RUSSIAN} "Запустить ${NAME}"
LangString FinishRun ${LANG_ENGLISH} "Start the ${NAME_EN}"
LangString AbortWarning ${LANG_RUSSIAN} "Прервать установку ${NAME_GENITIVE}?"
LangString AbortWarning ${LANG_ENGLISH} "Are you sure you want to quit the ${NAME_EN} Setup?"
LangString UnAbortWarning ${LANG_RUSSIAN} "Прервать удаление ${NAME_GENITIVE}?"
LangString UnAbortWarning ${LANG_ENGLISH} "Are you sure you want to quit the ${NAME_EN} Uninstall?"
LangString UnConfirmTitle ${LANG_RUSSIAN} "Удаление ${NAME_GENITIVE}"
LangString UnConfirmTitle ${LANG_ENGLISH} "Uninstall the ${NAME_EN}"
LangString UnConfirmSubtitle ${LANG_RUSSIAN} "${NAME} будет удалён с этого компьютера."
LangString UnConfirmSubtitle ${LANG_ENGLISH} "Remove the ${NAME_EN} from this computer."
LangString UnUninstallingSubtitle ${LANG_RUSSIAN} "Подождите, идёт удаление файлов ${NAME_GENITIVE}…"
LangString UnUninstallingSubtitle ${LANG_ENGLISH} "Please wait while the ${NAME_EN} is being uninstalled."
LangString NeedAdmin ${LANG_RUSSIAN} "Чтобы установить ${NAME} для всех пользователей, запустите программу установки от имени администратора или установите его только для себя."
LangString NeedAdmin ${LANG_ENGLISH} "To install the ${NAME_EN} for all users, run Setup as administrator, or install it only for yourself."
LangString UnNeedAdmin ${LANG_RUSSIAN} "${NAME} установлен для всех пользователей: удалить его может только администратор."
LangString UnNeedAdmin ${LANG_ENGLISH} "The ${NAME_EN} is installed for all users: only an administrator can remove it."
LangString ElevationRefused ${LANG_RUSSIAN} "Без прав администратора ${NAME} можно установить только для себя."
LangString ElevationRefused ${LANG_ENGLISH} "Without administrator rights the ${NAME_EN} can be installed only for yourself."
LangString Running ${LANG_RUSSIAN} "${NAME} сейчас запущен. Нажмите «ОК», чтобы закрыть его и продолжить, или «Отмена», чтобы прервать."
LangString Running ${LANG_ENGLISH} "The ${NAME_EN} is running. Click OK to close it and continue, or Cancel to stop."
LangString NotClosed ${LANG_RUSSIAN} "Не удалось закрыть ${NAME}. Закройте его и запустите программу снова."
LangString NotClosed ${LANG_ENGLISH} "The ${NAME_EN} could not be closed. Close it and run this program again."
LangString OtherInstallAllUsers ${LANG_RUSSIAN} "${NAME} уже установлен для всех пользователей в папку «$R9». На компьютере может быть только одна установка. Удалить её и продолжить?"
LangString OtherInstallAllUsers ${LANG_ENGLISH} "The ${NAME_EN} is already installed for all users in $R9. A computer can have only one install. Remove it and continue?"
LangString OtherInstallCurrentUser ${LANG_RUSSIAN} "${NAME} уже установлен только для вас в папку «$R9». На компьютере может быть только одна установка. Удалить её и продолжить?"
LangString OtherInstallCurrentUser ${LANG_ENGLISH} "The ${NAME_EN} is already installed only for you in $R9. A computer can have only one install. Remove it and continue?"
LangString OtherNotRemoved ${LANG_RUSSIAN} "Установка в папке «$R9» осталась на месте. Удалите её в «Параметры» → «Приложения» и запустите программу снова."
LangString OtherNotRemoved ${LANG_ENGLISH} "The install in $R9 is still there. Remove it in Settings → Apps and run this program again."

; --- Rights and modes -------------------------------------------------------

; Pushes 1 when the installer runs with administrator rights (an elevated
; token), else 0.
!macro IS_ELEVATED UN
Function ${UN}IsElevated
    Push $0
    Push $1
    Push $2
    Push $3
    StrCpy $3 0
    System::Call 'kernel32::GetCurrentProcess() p .r0'
    System::Call 'advapi32::OpenProcessToken(p r0, i 8, *p .r1) i .r2'   ; TOKEN_QUERY
    ${If} $2 <> 0
        ; TokenElevation (20): a DWORD, nonzero when elevated.
        System::Call 'advapi32::GetTokenInformation(p r1, i 20, *i .r0, i 4, *i .r2) i .r2'
        ${If} $2 <> 0
        ${AndIf} $0 <> 0
            StrCpy $3 1
        ${EndIf}
        System::Call 'kernel32::CloseHandle(p r1)'
    ${EndIf}
    Exch 3
    Pop $0
    Pop $2
    Pop $1
    Exch $3
FunctionEnd
!macroend
!insertmacro IS_ELEVATED ""
!insertmacro IS_ELEVATED "un."

; Makes $Mode the context of the shell folders and the registry (SHCTX);
; the installer also takes the mode's default folder, or the folder of an
; earlier install in that mode. (The uninstaller's folder is its own.)
!macro USE_MODE UN
Function ${UN}UseMode
    ${If} $Mode == AllUsers
        SetShellVarContext all
    ${Else}
        SetShellVarContext current
    ${EndIf}
!if "${UN}" == ""
    ${If} $Mode == AllUsers
        StrCpy $INSTDIR "$PROGRAMFILES64\${FOLDER}"
    ${Else}
        StrCpy $INSTDIR "$LOCALAPPDATA\Programs\${FOLDER}"
    ${EndIf}
    Push $0
    ReadRegStr $0 SHCTX "${UNINSTALL_KEY}" "InstallLocation"
    ${If} $0 != ""
        StrCpy $INSTDIR $0
    ${EndIf}
    Pop $0
!endif
FunctionEnd
!macroend
!insertmacro USE_MODE ""
!insertmacro USE_MODE "un."

; --- A running copy ---------------------------------------------------------

; Asks every running copy of the window program to close and waits for it.
; Pushes 1 when none is left running, else 0 (the user said no, or it did
; not close in time).
!macro CLOSE_RUNNING UN
; Pushes 1 when the file on the stack can be opened for writing (or is not
; there), else 0: a running program's own file and libraries cannot.
Function ${UN}FileWritable
    Exch $0
    Push $1
    ${If} ${FileExists} $0
        ClearErrors
        FileOpen $1 $0 a
        ${If} ${Errors}
            StrCpy $0 0
        ${Else}
            FileClose $1
            StrCpy $0 1
        ${EndIf}
    ${Else}
        StrCpy $0 1
    ${EndIf}
    Pop $1
    Exch $0
FunctionEnd

Function ${UN}CloseRunning
    Push $0
    Push $1
    Push $3
    Push $2
    StrCpy $2 1
    System::Call 'kernel32::OpenMutexW(i 0x00100000, i 0, w "${RUNNING_MUTEX}") p .r0'   ; SYNCHRONIZE
    ${If} $0 P<> 0
        System::Call 'kernel32::CloseHandle(p r0)'
        StrCpy $2 0
        MessageBox MB_OKCANCEL|MB_ICONINFORMATION "$(Running)" /SD IDOK IDCANCEL close_done
        DetailPrint "Closing the running ${EXE}"
        System::Call 'kernel32::OpenEventW(i 0x0002, i 0, w "${CLOSE_EVENT}") p .r1'       ; EVENT_MODIFY_STATE
        ${If} $1 P<> 0
            System::Call 'kernel32::SetEvent(p r1)'
        ${EndIf}
        ${For} $3 1 ${CLOSE_WAIT_STEPS}
            Sleep 100
            System::Call 'kernel32::OpenMutexW(i 0x00100000, i 0, w "${RUNNING_MUTEX}") p .r0'
            ${If} $0 P= 0
                StrCpy $2 1
                ${Break}
            ${EndIf}
            System::Call 'kernel32::CloseHandle(p r0)'
        ${Next}
        ${If} $1 P<> 0
            ; A copy started later must not see the request.
            System::Call 'kernel32::ResetEvent(p r1)'
            System::Call 'kernel32::CloseHandle(p r1)'
        ${EndIf}
        ; The copy lets go of its mutex a moment before its process ends,
        ; and its program and libraries stay locked until then: wait until
        ; they can be opened for writing, or the files would not be replaced.
        ${If} $2 = 1
            StrCpy $2 0
            ${For} $3 1 ${CLOSE_WAIT_STEPS}
                Push "$INSTDIR\${EXE}"
                Call ${UN}FileWritable
                Pop $0
                Push "$INSTDIR\Qt6Core.dll"
                Call ${UN}FileWritable
                Pop $1
                ${If} $0 = 1
                ${AndIf} $1 = 1
                    StrCpy $2 1
                    ${Break}
                ${EndIf}
                Sleep 100
            ${Next}
        ${EndIf}
        ${If} $2 = 0
            MessageBox MB_OK|MB_ICONSTOP "$(NotClosed)" /SD IDOK
        ${EndIf}
    ${EndIf}
  close_done:
    Exch 3
    Pop $0
    Pop $3
    Pop $1
    Exch $2
FunctionEnd
!macroend
!insertmacro CLOSE_RUNNING ""
!insertmacro CLOSE_RUNNING "un."

; --- PATH -------------------------------------------------------------------

; Adds $INSTDIR to the mode's PATH unless it is there. NSIS strings are
; bounded (NSIS_MAX_STRLEN): a PATH that long is left as it is, said in the
; log, rather than cut.
Function AddToPath
    Push $0
    Push $1
    ${If} $Mode == AllUsers
        ReadRegStr $0 HKLM "SYSTEM\CurrentControlSet\Control\Session Manager\Environment" "Path"
    ${Else}
        ReadRegStr $0 HKCU "Environment" "Path"
    ${EndIf}
    StrLen $1 $0
    ${If} $1 >= ${NSIS_MAX_STRLEN}
        DetailPrint "PATH is too long to change here; add $INSTDIR to it by hand"
    ${Else}
        ${StrStr} $1 ";$0;" ";$INSTDIR;"
        ${If} $1 == ""
            ${If} $0 == ""
                StrCpy $0 "$INSTDIR"
            ${Else}
                StrCpy $0 "$0;$INSTDIR"
            ${EndIf}
            ${If} $Mode == AllUsers
                WriteRegExpandStr HKLM "SYSTEM\CurrentControlSet\Control\Session Manager\Environment" "Path" "$0"
            ${Else}
                WriteRegExpandStr HKCU "Environment" "Path" "$0"
            ${EndIf}
            SendMessage ${HWND_BROADCAST} ${WM_SETTINGCHANGE} 0 "STR:Environment" /TIMEOUT=1000
        ${EndIf}
        WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "AddedToPath" 1
    ${EndIf}
    Pop $1
    Pop $0
FunctionEnd

; Takes $INSTDIR out of the mode's PATH, wherever it stands in it.
!macro REMOVE_FROM_PATH UN STRFUNC
Function ${UN}RemoveFromPath
    Push $0
    Push $1
    Push $2
    ${If} $Mode == AllUsers
        ReadRegStr $0 HKLM "SYSTEM\CurrentControlSet\Control\Session Manager\Environment" "Path"
    ${Else}
        ReadRegStr $0 HKCU "Environment" "Path"
    ${EndIf}
    StrCpy $0 ";$0;"
    ; Every ";dir;" becomes ";" until none is left.
    ${Do}
        ${${STRFUNC}} $1 $0 ";$INSTDIR;"
        ${If} $1 == ""
            ${Break}
        ${EndIf}
        StrLen $2 $1
        StrLen $R8 $0
        IntOp $R8 $R8 - $2
        StrCpy $2 $0 $R8                       ; before the match
        StrLen $R8 ";$INSTDIR"
        StrCpy $1 $1 "" $R8                    ; from the match's closing ';'
        StrCpy $0 "$2$1"
    ${Loop}
    ; Without the added ';' at both ends.
    StrCpy $0 $0 "" 1
    StrCpy $0 $0 -1
    ${If} $Mode == AllUsers
        WriteRegExpandStr HKLM "SYSTEM\CurrentControlSet\Control\Session Manager\Environment" "Path" "$0"
    ${ElseIf} $0 == ""
        DeleteRegValue HKCU "Environment" "Path"
    ${Else}
        WriteRegExpandStr HKCU "Environment" "Path" "$0"
    ${EndIf}
    SendMessage ${HWND_BROADCAST} ${WM_SETTINGCHANGE} 0 "STR:Environment" /TIMEOUT=1000
    Pop $2
    Pop $1
    Pop $0
FunctionEnd
!macroend
!insertmacro REMOVE_FROM_PATH "" StrStr
!insertmacro REMOVE_FROM_PATH "un." UnStrStr

; --- The other mode's install -----------------------------------------------

; One install per computer: when the other mode has one, offers to remove
; it (its own uninstaller, keeping the user's settings). Silent: fails.
Function RemoveOtherInstall
    Push $0
    Push $1
    ${If} $Mode == AllUsers
        ReadRegStr $R9 HKCU "${UNINSTALL_KEY}" "InstallLocation"
        StrCpy $1 CurrentUser
    ${Else}
        ReadRegStr $R9 HKLM "${UNINSTALL_KEY}" "InstallLocation"
        StrCpy $1 AllUsers
    ${EndIf}
    ${If} $R9 != ""
    ${AndIf} ${FileExists} "$R9\uninstall.exe"
        ${If} ${Silent}
            DetailPrint "Another install (for $1) is in $R9"
            SetErrorLevel ${EXIT_OTHER_INSTALL}
            Quit
        ${EndIf}
        ${If} $1 == AllUsers
            MessageBox MB_YESNO|MB_ICONQUESTION "$(OtherInstallAllUsers)" IDYES remove
        ${Else}
            MessageBox MB_YESNO|MB_ICONQUESTION "$(OtherInstallCurrentUser)" IDYES remove
        ${EndIf}
        SetErrorLevel ${EXIT_OTHER_INSTALL}
        Quit
      remove:
        ${If} $1 == AllUsers
        ${AndIf} $Elevated = 0
            ; Removing it needs the rights it was installed with.
            ExecShellWait "runas" "$R9\uninstall.exe" "/AllUsers /S /KeepSettings _?=$R9"
        ${Else}
            ExecWait '"$R9\uninstall.exe" /$1 /S /KeepSettings _?=$R9'
        ${EndIf}
        ; _?= keeps the uninstaller in the folder: it is ours to delete.
        ${If} ${FileExists} "$R9\${EXE}"
            MessageBox MB_OK|MB_ICONSTOP "$(OtherNotRemoved)"
            SetErrorLevel ${EXIT_OTHER_INSTALL}
            Quit
        ${EndIf}
        Delete "$R9\uninstall.exe"
        RMDir "$R9"
    ${EndIf}
    Pop $1
    Pop $0
FunctionEnd

; --- Installer ---------------------------------------------------------------

Function ModePageShow
    ; Given on the command line, or an elevated second start: already chosen.
    ${If} $ModeGiven = 1
        Call RemoveOtherInstall
        Abort
    ${EndIf}
    !insertmacro MUI_HEADER_TEXT "$(ModeTitle)" "$(ModeSubtitle)"
    nsDialogs::Create 1018
    Pop $ModePage
    ${NSD_CreateRadioButton} 10u 20u -10u 12u "$(ModeCurrentUser)"
    Pop $ModeCurrentUser
    ${NSD_CreateRadioButton} 10u 40u -10u 12u "$(ModeAllUsers)"
    Pop $ModeAllUsers
    ${If} $Mode == AllUsers
        ${NSD_Check} $ModeAllUsers
    ${Else}
        ${NSD_Check} $ModeCurrentUser
    ${EndIf}
    nsDialogs::Show
FunctionEnd

Function ModePageLeave
    ${NSD_GetState} $ModeAllUsers $0
    ${If} $0 = ${BST_CHECKED}
        StrCpy $Mode AllUsers
    ${Else}
        StrCpy $Mode CurrentUser
    ${EndIf}
    ${If} $Mode == AllUsers
    ${AndIf} $Elevated = 0
        ; Only this choice asks for the rights: the installer starts again
        ; as administrator (Windows asks), for every user, and this one ends.
        HideWindow
        ClearErrors
        ExecShellWait "runas" "$EXEPATH" "/AllUsers"
        ${If} ${Errors}
            ShowWindow $HWNDPARENT ${SW_SHOW}
            MessageBox MB_OK|MB_ICONEXCLAMATION "$(ElevationRefused)"
            StrCpy $Mode CurrentUser
            Call UseMode
            Abort
        ${EndIf}
        Quit
    ${EndIf}
    Call UseMode
    Call KeepPathChoice
    Call RemoveOtherInstall
FunctionEnd

Function StartProgram
    ; An installer with administrator rights starts the program through
    ; Explorer, so that it runs with the user's own rights.
    ${If} $Elevated = 1
        Exec '"$WINDIR\explorer.exe" "$INSTDIR\${EXE}"'
    ${Else}
        Exec '"$INSTDIR\${EXE}"'
    ${EndIf}
FunctionEnd

Section "$(SectionProgram)" SecProgram
    SectionIn RO
    Call CloseRunning
    Pop $0
    ${If} $0 = 0
        SetErrorLevel ${EXIT_NOT_CLOSED}
        Abort
    ${EndIf}
    SetOutPath "$INSTDIR"
    ; Over an earlier version: the Qt plugin folders as this version has them.
    RMDir /r "$INSTDIR\platforms"
    RMDir /r "$INSTDIR\styles"
    RMDir /r "$INSTDIR\tls"
    File /r "${DEPLOY}\*.*"
    WriteUninstaller "$INSTDIR\uninstall.exe"
    CreateShortcut "$SMPROGRAMS\${NAME}.lnk" "$INSTDIR\${EXE}" "" "$INSTDIR\${EXE}" 0
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayName" "${NAME}"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "URLInfoAbout" "${SUPPORT_URL}"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "HelpLink" "${SUPPORT_URL}"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${EXE}"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe" /$Mode'
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /$Mode /S'
    WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoRepair" 1
    ; The size Windows shows in its list of programs, in KiB.
    ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
    WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "EstimatedSize" "$0"
SectionEnd

Section /o "$(SectionPath)" SecPath
    Call AddToPath
SectionEnd

; Over an install that put its folder on PATH, with that option off now:
; the folder leaves PATH.
Section "-PathOff"
    ${IfNot} ${SectionIsSelected} ${SecPath}
        ReadRegDWORD $0 SHCTX "${UNINSTALL_KEY}" "AddedToPath"
        ${If} $0 = 1
            Call RemoveFromPath
        ${EndIf}
        DeleteRegValue SHCTX "${UNINSTALL_KEY}" "AddedToPath"
    ${EndIf}
SectionEnd

Function .onInit
    Call IsElevated
    Pop $Elevated
    ; The mode: the command line's; else the mode of an earlier install
    ; (an upgrade keeps it); else the current user.
    StrCpy $Mode CurrentUser
    StrCpy $ModeGiven 0
    ${GetParameters} $0
    ClearErrors
    ${GetOptions} $0 "/AllUsers" $1
    ${IfNot} ${Errors}
        StrCpy $Mode AllUsers
        StrCpy $ModeGiven 1
    ${Else}
        ClearErrors
        ${GetOptions} $0 "/CurrentUser" $1
        ${IfNot} ${Errors}
            StrCpy $ModeGiven 1
        ${Else}
            ReadRegStr $1 HKCU "${UNINSTALL_KEY}" "InstallLocation"
            ReadRegStr $2 HKLM "${UNINSTALL_KEY}" "InstallLocation"
            ${If} $1 == ""
            ${AndIf} $2 != ""
                StrCpy $Mode AllUsers
            ${EndIf}
        ${EndIf}
    ${EndIf}
    ClearErrors
    ${GetOptions} $0 "/AddToPath" $1
    ${IfNot} ${Errors}
        !insertmacro SelectSection ${SecPath}
    ${EndIf}
    ${If} $Mode == AllUsers
    ${AndIf} $Elevated = 0
    ${AndIf} $ModeGiven = 1
        MessageBox MB_OK|MB_ICONSTOP "$(NeedAdmin)" /SD IDOK
        SetErrorLevel ${EXIT_ELEVATION_REQUIRED}
        Quit
    ${EndIf}
    ; Silent, without rights, an earlier install for every user cannot be
    ; upgraded: the same message.
    ${If} $Mode == AllUsers
    ${AndIf} $Elevated = 0
    ${AndIf} ${Silent}
        SetErrorLevel ${EXIT_ELEVATION_REQUIRED}
        Quit
    ${EndIf}
    Call UseMode
    Call KeepPathChoice
    ${If} ${Silent}
        Call RemoveOtherInstall
    ${EndIf}
FunctionEnd

; An install over one that put its folder on PATH keeps it there unless
; the user says otherwise.
Function KeepPathChoice
    Push $0
    ReadRegDWORD $0 SHCTX "${UNINSTALL_KEY}" "AddedToPath"
    ${If} $0 = 1
        !insertmacro SelectSection ${SecPath}
    ${EndIf}
    Pop $0
FunctionEnd

; --- Uninstaller -------------------------------------------------------------

Function un.onInit
    Call un.IsElevated
    Pop $Elevated
    StrCpy $Mode CurrentUser
    ${GetParameters} $0
    ClearErrors
    ${GetOptions} $0 "/AllUsers" $1
    ${IfNot} ${Errors}
        StrCpy $Mode AllUsers
    ${EndIf}
    ${If} $Mode == AllUsers
    ${AndIf} $Elevated = 0
        ${IfNot} ${Silent}
            ; From "Apps": the uninstaller starts again as administrator
            ; (Windows asks) and this one ends.
            ClearErrors
            ExecShellWait "runas" "$EXEPATH" "/AllUsers _?=$INSTDIR"
            ${IfNot} ${Errors}
                Quit
            ${EndIf}
        ${EndIf}
        MessageBox MB_OK|MB_ICONSTOP "$(UnNeedAdmin)" /SD IDOK
        SetErrorLevel ${EXIT_ELEVATION_REQUIRED}
        Quit
    ${EndIf}
    Call un.UseMode
FunctionEnd

Section "Uninstall"
    Call un.CloseRunning
    Pop $0
    ${If} $0 = 0
        SetErrorLevel ${EXIT_NOT_CLOSED}
        Abort
    ${EndIf}
    ReadRegDWORD $0 SHCTX "${UNINSTALL_KEY}" "AddedToPath"
    ${If} $0 = 1
        Call un.RemoveFromPath
    ${EndIf}
    Delete "$SMPROGRAMS\${NAME}.lnk"
    RMDir /r "$INSTDIR"
    DeleteRegKey SHCTX "${UNINSTALL_KEY}"
    ; The user's settings go too, unless this removes an install that
    ; another one replaces (the other mode's installer says /KeepSettings).
    ${GetParameters} $0
    ClearErrors
    ${GetOptions} $0 "/KeepSettings" $1
    ${If} ${Errors}
        DeleteRegKey HKCU "${SETTINGS_KEY}"
        DeleteRegKey /ifempty HKCU "Software\Orvena"
    ${EndIf}
SectionEnd
