# Converts the sample in both layouts with the Linux command-line program: the bucket files that
# the Windows window must write too.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
file(COPY ${SAMPLE} DESTINATION ${WORK})
execute_process(COMMAND ${CLI} --layout both --dir ${WORK} adif.txt
    WORKING_DIRECTORY ${WORK} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "exit status ${status}\n${out}\n${err}")
endif()
