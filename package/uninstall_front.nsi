; Uninstall.exe, what a user, a script or Settings > Apps runs to remove Velmora. While a
; Velmora program runs it refuses: it asks to close Velmora first (or, silent with /S, ends
; with exit status 2) and removes nothing. Otherwise it hands over to the uninstaller beside it
; (UNINSTALLER), which runs from a copy of itself outside the folder and removes everything,
; this program too. Its exit status is 0 once the removal has begun.
; Built by the installer's script (NSIS.template.in), which gives OUTFILE, ICON, MARK_HEADER,
; UNINSTALLER and the texts of the version.

  Unicode true
  Target amd64-unicode
  ManifestDPIAware true
  RequestExecutionLevel admin
  Name "${PRODUCT}"
  ; Titled as the uninstaller it hands over to.
  Caption "$(^UninstallCaption)"
  OutFile "${OUTFILE}"
  Icon "${ICON}"
  ; No window of its own: the uninstaller it starts shows the pages.
  AutoCloseWindow true

  !include "${PACKAGE_DIR}/version_info.nsh"
  !insertmacro VELMORA_VERSION_INFO "${PRODUCT} 卸载程序"

  !include "FileFunc.nsh"
  LoadLanguageFile "${NSISDIR}\Contrib\Language files\English.nlf"
  LoadLanguageFile "${NSISDIR}\Contrib\Language files\SimpChinese.nlf"
  !include "${PACKAGE_DIR}/running_mark.nsh"
  !insertmacro VELMORA_WAIT_UNTIL_CLOSED ""

Function .onInit
  Call VelmoraWaitUntilClosed
  ${GetParameters} $0
  ; Returns as soon as the uninstaller has started its copy.
  ExecWait '"$EXEDIR\${UNINSTALLER}" $0' $1
  SetErrorLevel $1
  Quit
FunctionEnd

Section
SectionEnd
