# Checks that every program imports only DLLs that every Windows 10 has, so that nothing needs
# to lie beside it: a C++ runtime, libgcc or winpthread DLL here means static linking broke.
# Usage: cmake -DOBJDUMP=<objdump> -P check_imports.cmake PROGRAM...
# Fails naming each program and each DLL outside the list.
cmake_minimum_required(VERSION 3.25)

# Compared without regard to letter case, as Windows finds DLLs.
set(system_dlls
    kernel32.dll  # files, processes, memory, the console: the core of the Windows API
    msvcrt.dll    # the C runtime that mingw-w64 builds against, part of Windows itself
    shell32.dll   # the command line as UTF-16 words (CommandLineToArgvW), dropped files
    user32.dll    # the window: windows, controls, messages, message boxes
    gdi32.dll     # the window: fonts, colours and painting
    comctl32.dll  # the window: the common controls (tooltips)
    comdlg32.dll  # the window: the open and save dialogs
    ole32.dll     # the window: COM, which the system dialogs and drag and drop run on
)

if(NOT OBJDUMP)
  message(FATAL_ERROR "check_imports: OBJDUMP is not set")
endif()
# The programs are the arguments after the script's own path.
set(programs)
set(first -1)
math(EXPR last "${CMAKE_ARGC} - 1")
foreach(i RANGE 1 ${last})
  if(first EQUAL -1 AND CMAKE_ARGV${i} STREQUAL "-P")
    math(EXPR first "${i} + 2")
  elseif(NOT first EQUAL -1 AND i GREATER_EQUAL first)
    list(APPEND programs "${CMAKE_ARGV${i}}")
  endif()
endforeach()
if(NOT programs)
  message(FATAL_ERROR "check_imports: no programs given")
endif()

set(failed FALSE)
foreach(program IN LISTS programs)
  get_filename_component(name "${program}" NAME)
  execute_process(COMMAND "${OBJDUMP}" -p "${program}" OUTPUT_VARIABLE dump
                  ERROR_VARIABLE error RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(SEND_ERROR "${name}: ${OBJDUMP} failed: ${error}")
    set(failed TRUE)
    continue()
  endif()
  string(REGEX MATCHALL "DLL Name: [^\r\n]+" lines "${dump}")
  set(dlls)
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^DLL Name: " "" dll "${line}")
    string(STRIP "${dll}" dll)
    list(APPEND dlls "${dll}")
    string(TOLOWER "${dll}" dll_lower)
    if(NOT dll_lower IN_LIST system_dlls)
      message(SEND_ERROR "${name} imports ${dll}, which is not part of Windows")
      set(failed TRUE)
    endif()
  endforeach()
  if(NOT dlls)
    message(SEND_ERROR "${name}: no imported DLLs found; not a Windows program?")
    set(failed TRUE)
  endif()
  list(JOIN dlls " " dll_text)
  message(STATUS "${name}: ${dll_text}")
endforeach()
if(failed)
  message(FATAL_ERROR "check_imports: failed")
endif()
