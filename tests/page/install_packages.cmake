# Installs the npm packages of the lookup page's browser test into DESTINATION, as pinned by
# package.json and package-lock.json in SOURCE: on a fresh machine, and again only when the lock
# file has changed. No package runs an install script.
file(COPY ${SOURCE}/package.json ${SOURCE}/package-lock.json DESTINATION ${DESTINATION})
set(stamp ${DESTINATION}/node_modules/installed-lock.json)
if(EXISTS ${stamp})
    file(READ ${stamp} installed)
    file(READ ${SOURCE}/package-lock.json wanted)
    if(installed STREQUAL wanted)
        message(STATUS "npm packages of the page test are installed")
        return()
    endif()
endif()
execute_process(COMMAND ${NPM} ci --no-audit --no-fund --ignore-scripts
                WORKING_DIRECTORY ${DESTINATION} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "npm ci failed (${status}): the page test's packages are not installed")
endif()
file(COPY_FILE ${SOURCE}/package-lock.json ${stamp})
