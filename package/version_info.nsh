; The version of the installer and of Uninstall.exe, with the texts of every program's own
; (program.rc.in). Needs PRODUCT, MAKER, VERSION and FILE_VERSION.
!macro VELMORA_VERSION_INFO description
  VIProductVersion "${FILE_VERSION}"
  ; Simplified Chinese, as the programs'.
  VIAddVersionKey /LANG=2052 "CompanyName" "${MAKER}"
  VIAddVersionKey /LANG=2052 "FileDescription" "${description}"
  VIAddVersionKey /LANG=2052 "FileVersion" "${FILE_VERSION}"
  VIAddVersionKey /LANG=2052 "LegalCopyright" "Copyright © ${MAKER}"
  VIAddVersionKey /LANG=2052 "ProductName" "${PRODUCT}"
  VIAddVersionKey /LANG=2052 "ProductVersion" "${VERSION}"
!macroend
