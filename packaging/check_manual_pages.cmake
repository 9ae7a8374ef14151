# Formats each manual page of PAGES with groff's man macros and every warning turned on
# (-ww), output thrown away (-z): a page that gives any warning fails.
foreach(page ${PAGES})
    execute_process(COMMAND ${GROFF} -ww -man -z ${page}
                    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT status EQUAL 0 OR NOT "${out}${err}" STREQUAL "")
        message(FATAL_ERROR "${page}: groff status ${status}\n${out}${err}")
    endif()
endforeach()
