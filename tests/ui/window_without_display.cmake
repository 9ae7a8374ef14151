# Runs the window program with no display at all (no DISPLAY, no WAYLAND_DISPLAY, no
# QT_QPA_PLATFORM): help, version and a mistaken command line are answered all the same, with
# their exit status, and the toolkit never starts. Each case: arguments (separated by ","),
# exit status, what the output must match.
set(cases
    "--help|0|^Usage: adif2trovak \\[FILE\\]"
    "--version|0|^adif2trovak [0-9]"
    "--bogus|2|^adif2trovak: unknown option '--bogus'\nTry 'adif2trovak --help'"
    "a,b|2|^adif2trovak: one FILE at most, 2 given\nTry 'adif2trovak --help'"
    "-style,fusion,a,b|2|^adif2trovak: one FILE at most, 2 given")
foreach(case IN LISTS cases)
    string(REPLACE "|" ";" fields "${case}")
    list(GET fields 0 argsText)
    list(GET fields 1 expectedStatus)
    list(GET fields 2 expectedText)
    string(REPLACE "," ";" args "${argsText}")
    execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY
                            --unset=QT_QPA_PLATFORM ${WINDOW} ${args}
                    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT status STREQUAL expectedStatus OR NOT "${out}${err}" MATCHES "${expectedText}")
        message(FATAL_ERROR "adif2trovak ${argsText}: status ${status}, expected "
                            "${expectedStatus}\n${out}${err}")
    endif()
endforeach()
