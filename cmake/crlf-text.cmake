# cmake -DIN=README.md -DOUT=zip/README.md -P crlf-text.cmake
# A text file for the Windows ZIP: the same text with CR LF line ends.
file(READ "${IN}" text)
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE "${OUT}" "${text}")
