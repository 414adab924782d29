# Turns the launcher program into a C++ array, so the updater carries it inside itself and
# writes it out where it is needed. -DIN=<program> -DOUT=<source> [-DSTRIP=<objcopy>]
set(src "${IN}")
if(STRIP)
    set(src "${OUT}.bin")
    execute_process(COMMAND "${STRIP}" --strip-debug "${IN}" "${src}" RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
        set(src "${IN}")
    endif()
endif()
file(READ "${src}" hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," body "${hex}")
string(REGEX REPLACE "((0x..,){32})" "\\1\n" body "${body}")
file(WRITE "${OUT}" "// Made by the build from the launcher program: do not edit.\n#include <cstddef>\n"
     "extern const unsigned char kLauncherExe[] = {\n${body}\n};\n"
     "extern const size_t kLauncherExeSize = sizeof kLauncherExe;\n")
