# cmake -DGROFF=... -DPAGE=orvant.1 -DTEXT=orvant.txt [-DWINDOWS=0] -P manual-text.cmake
# The manual page as plain ASCII text with CR LF line ends, for the Windows
# ZIP: the page's Windows parts and none of its Linux-only ones (the register
# windows), no word broken by hyphenation, no bold or underline by
# overstrike, no terminal escapes. With WINDOWS=0 and DOS=1, for the DOS ZIP:
# the page as on Linux, with its section MS-DOS on what differs on DOS.
if(NOT DEFINED WINDOWS)
  set(WINDOWS 1)
endif()
# DOS=1: with the section MS-DOS, for the DOS ZIP.
if(NOT DEFINED DOS)
  set(DOS 0)
endif()
execute_process(COMMAND "${GROFF}" -man -Tascii -P-c -P-b -P-o -P-u -rHY=0 -rwindows=${WINDOWS} -rdos=${DOS} "${PAGE}"
                OUTPUT_VARIABLE text RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "groff could not format ${PAGE}")
endif()
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE "${TEXT}" "${text}")
