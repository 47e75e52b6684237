# cmake -DGROFF=... -DPAGE=orvant.1 -DTEXT=orvant.txt -P manual-text.cmake
# The manual page as plain ASCII text with CR LF line ends, for the Windows
# ZIP: the page's Windows parts and none of its Linux-only ones (the register
# windows), no word broken by hyphenation, no bold or underline by
# overstrike, no terminal escapes.
execute_process(COMMAND "${GROFF}" -man -Tascii -P-c -P-b -P-o -P-u -rHY=0 -rwindows=1 "${PAGE}"
                OUTPUT_VARIABLE text RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "groff could not format ${PAGE}")
endif()
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE "${TEXT}" "${text}")
