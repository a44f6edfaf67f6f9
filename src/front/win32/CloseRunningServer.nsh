; The installer's and uninstaller's step before they touch the program's files: a running
; tessavirel-server.exe of this installation is asked to close as its window's close button
; does (WM_CLOSE, so it saves its settings), and waited for, at most TESS_CLOSE_WAIT_MS. If it
; is still running then, the operator may close it and retry; silent (/S), or on Cancel, the
; run stops with exit status 2 before anything is changed. Included by the installer script
; (cmake/PackagingWindows.cmake), called as TessCloseRunningServer / un.TessCloseRunningServer.

!include LogicLib.nsh

!define TESS_CLOSE_WAIT_MS 15000
!define TESS_WM_CLOSE 0x0010
; SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION
!define TESS_PROCESS_ACCESS 0x00101000

!macro TESS_CLOSE_RUNNING_SERVER UN
Function ${UN}TessCloseRunningServer
  Push $0  ; a window of class TmainForm
  Push $1  ; its process id
  Push $2  ; its process handle
  Push $3  ; the process's program file
  Push $4  ; the deadline (GetTickCount)
  Push $5  ; the window last asked to close
  Push $6
  Push $7
  StrCpy $5 0
  System::Call 'kernel32::GetTickCount() i .r4'
  IntOp $4 $4 + ${TESS_CLOSE_WAIT_MS}

  tess_search:
    StrCpy $0 0
  tess_next_window:
    FindWindow $0 "TmainForm" "" 0 $0
    StrCmp $0 0 tess_all_closed
    System::Call 'user32::GetWindowThreadProcessId(p r0, *i .r1) i'
    System::Call 'kernel32::OpenProcess(i ${TESS_PROCESS_ACCESS}, i 0, i r1) p .r2'
    ; Only the program of this installation; one whose program file cannot be read counts as
    ; it (the comparison is case-insensitive).
    ${If} $2 != 0
      StrCpy $3 ""
      System::Call 'kernel32::QueryFullProcessImageNameW(p r2, i 0, w .r3, *i ${NSIS_MAX_STRLEN}) i .r6'
      ${If} $6 != 0
      ${AndIf} $3 != "$INSTDIR\tessavirel-server.exe"
        System::Call 'kernel32::CloseHandle(p r2)'
        Goto tess_next_window
      ${EndIf}
    ${EndIf}
    System::Call 'kernel32::GetTickCount() i .r6'
    IntOp $7 $4 - $6
    ${If} $7 <= 0
      ${If} $2 != 0
        System::Call 'kernel32::CloseHandle(p r2)'
      ${EndIf}
      Goto tess_still_running
    ${EndIf}
    ${If} $0 != $5
      DetailPrint "Asking Tessavirel Server (process $1) to close; it saves its settings as it does"
      System::Call 'user32::PostMessageW(p r0, i ${TESS_WM_CLOSE}, p 0, p 0)'
      StrCpy $5 $0
    ${EndIf}
    ${If} $2 != 0
      System::Call 'kernel32::WaitForSingleObject(p r2, i r7) i .r6'
      System::Call 'kernel32::CloseHandle(p r2)'
    ${Else}
      Sleep 250
    ${EndIf}
    Goto tess_search

  tess_still_running:
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION \
      "Tessavirel Server is still running: it did not close within 15 seconds.$\n$\nClose its window (its settings are saved as it closes), then choose Retry. Cancel stops here and changes nothing." \
      /SD IDCANCEL IDRETRY tess_retry
    DetailPrint "Tessavirel Server is still running: stopped, nothing changed"
    SetErrorLevel 2
    Quit
  tess_retry:
    System::Call 'kernel32::GetTickCount() i .r4'
    IntOp $4 $4 + ${TESS_CLOSE_WAIT_MS}
    StrCpy $5 0
    Goto tess_search

  tess_all_closed:
  Pop $7
  Pop $6
  Pop $5
  Pop $4
  Pop $3
  Pop $2
  Pop $1
  Pop $0
FunctionEnd
!macroend

!insertmacro TESS_CLOSE_RUNNING_SERVER ""
!insertmacro TESS_CLOSE_RUNNING_SERVER "un."
