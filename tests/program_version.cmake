# Runs a program with --version and checks that its first line names the program and the
# project's version, that nothing goes to the error stream, and that its exit status is 0.
# PROGRAM: the command (a list, with the emulator that runs it where there is one); EXPECTED:
# the first line without its end.
execute_process(COMMAND ${PROGRAM} --version RESULT_VARIABLE status OUTPUT_VARIABLE out
                ERROR_VARIABLE err)
string(REPLACE "\r\n" "\n" out "${out}")
string(FIND "${out}" "\n" end)
string(SUBSTRING "${out}" 0 ${end} first)
if(NOT status EQUAL 0 OR end EQUAL -1 OR NOT first STREQUAL "${EXPECTED}" OR NOT err STREQUAL "")
    message(FATAL_ERROR "${PROGRAM} --version: status ${status}, printed\n${out}${err}"
                        "expected first: ${EXPECTED}")
endif()
