# Writes one of the texts that ship beside the executable, at build time:
#   -D KIND=readme  -D SOURCE=README.md -D OUTPUT=README-en.txt -D STYLE=windows|unix
#       the user parts of a README (those between its "user guide" markers
#       when it has them, else all of it), as plain text: for Windows UTF-8 with a byte
#       order mark and CR LF, so that Notepad shows it right; for Linux as it is.
#   -D KIND=config  -D SOURCE=examples/velmora.cfg -D OUTPUT=velmora.cfg
#       the sample configuration of the packages: the example with its fab line
#       commented out, so that a first run writes the seven files alone. The
#       file is code page 932 and is handled as bytes: only ASCII is matched.
cmake_minimum_required(VERSION 3.25)

# file(READ) drops carriage returns: the texts are handled with line feeds
# alone, and a Windows text gets its CR LF back on writing.
file(READ "${SOURCE}" text)

if(KIND STREQUAL "readme")
  # The parts between the markers, in order; all of it when it has none.
  set(begin "<!-- user guide begins -->\n")
  set(end "<!-- user guide ends -->\n")
  string(LENGTH "${begin}" skip)
  string(FIND "${text}" "${begin}" first)
  if(NOT first EQUAL -1)
    set(parts "")
    while(NOT first EQUAL -1)
      math(EXPR first "${first} + ${skip}")
      string(SUBSTRING "${text}" ${first} -1 text)
      string(FIND "${text}" "${end}" last)
      if(last EQUAL -1)
        message(FATAL_ERROR "${SOURCE}: \"${begin}\" without \"${end}\"")
      endif()
      string(SUBSTRING "${text}" 0 ${last} part)
      string(APPEND parts "${part}")
      string(SUBSTRING "${text}" ${last} -1 text)
      string(FIND "${text}" "${begin}" first)
    endwhile()
    set(text "${parts}")
  endif()
  # Comments of the Markdown source mean nothing in a plain text.
  string(REGEX REPLACE "<!--[^\n]*-->\n" "" text "${text}")
  if(STYLE STREQUAL "windows")
    string(REPLACE "\n" "\r\n" text "${text}")
    string(ASCII 239 187 191 bom)
    set(text "${bom}${text}")
  elseif(NOT STYLE STREQUAL "unix")
    message(FATAL_ERROR "STYLE must be windows or unix, not \"${STYLE}\"")
  endif()
elseif(KIND STREQUAL "config")
  set(line "\n>X1 fab\n")
  string(FIND "${text}" "${line}" at)
  string(FIND "${text}" "${line}" last REVERSE)
  if(at EQUAL -1 OR NOT at EQUAL last)
    message(FATAL_ERROR "${SOURCE}: expected one line \">X1 fab\" to comment out")
  endif()
  string(REPLACE "${line}" "\n;>X1 fab\n" text "${text}")
  string(REPLACE "\n" "\r\n" text "${text}")
else()
  message(FATAL_ERROR "KIND must be readme or config, not \"${KIND}\"")
endif()

file(WRITE "${OUTPUT}" "${text}")
