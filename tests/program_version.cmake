# Runs a program with --version and checks that it prints its name and the project's version,
# the one line and nothing else, with exit status 0. PROGRAM: the command (a list, with the
# emulator that runs it where there is one); EXPECTED: the line without its end.
execute_process(COMMAND ${PROGRAM} --version RESULT_VARIABLE status OUTPUT_VARIABLE out
                ERROR_VARIABLE err)
string(REPLACE "\r\n" "\n" out "${out}")
if(NOT status EQUAL 0 OR NOT out STREQUAL "${EXPECTED}\n" OR NOT err STREQUAL "")
    message(FATAL_ERROR "${PROGRAM} --version: status ${status}, printed\n${out}${err}"
                        "expected: ${EXPECTED}")
endif()
