# cmake -DIN=... -DOUT=... -P to_dos_text.cmake: LF line ends to CR LF, as a
# DOS editor writes them.
file(READ "${IN}" text)
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE "${OUT}" "${text}")
