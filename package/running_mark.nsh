; Included by the installer and by Uninstall.exe: neither goes on while a Velmora program
; runs, since Windows keeps a running program's file, so that a removal would leave it half
; done and an update would mix two versions. Every program holds a mark while it runs (the
; mutex of platform/running_mark.h, whose name is read from there). Needs MARK_HEADER, the
; path of that header, and the languages loaded.

!include "LogicLib.nsh"

!searchparse /file "${MARK_HEADER}" 'kRunningMarkName[] = "' RUNNING_MARK '";'
!searchreplace RUNNING_MARK "${RUNNING_MARK}" "\\" "\"

!define /ifndef SYNCHRONIZE 0x00100000
!define /ifndef ERROR_ACCESS_DENIED 5

LangString VelmoraRunning ${LANG_ENGLISH} "Velmora is running. Close every Velmora window and program, then choose Retry."
LangString VelmoraRunning ${LANG_SIMPCHINESE} "Velmora 正在运行。请关闭所有 Velmora 窗口和程序，然后点“重试”。"

; Returns once no Velmora program runs. Until then it asks the user to close Velmora, and ends
; the run on Cancel (exit status 1); silent (/S), it ends the run at once with exit status 2.
; Either way nothing has been changed. UN is "un." for the uninstaller's copy.
!macro VELMORA_WAIT_UNTIL_CLOSED UN
Function ${UN}VelmoraWaitUntilClosed
  Push $0
  Push $1
  ${Do}
    System::Call 'kernel32::OpenMutexW(i ${SYNCHRONIZE}, i 0, w "${RUNNING_MARK}") p.r0 ?e'
    Pop $1
    ; A mark that another user's program holds may be closed to us: it is there all the same.
    ${If} $0 != 0
      System::Call 'kernel32::CloseHandle(p r0)'
    ${ElseIf} $1 != ${ERROR_ACCESS_DENIED}
      ${Break}
    ${EndIf}
    ${If} ${Silent}
      SetErrorLevel 2
      Quit
    ${EndIf}
    ${IfNot} ${Cmd} `MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$(VelmoraRunning)" IDRETRY`
      SetErrorLevel 1
      Quit
    ${EndIf}
  ${Loop}
  Pop $1
  Pop $0
FunctionEnd
!macroend
