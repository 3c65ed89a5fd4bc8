# SPDX-License-Identifier: MIT
# Installs the package tarball in an empty folder, offline, as a user would,
# and puts the Node tests beside it. -DNPM= -DTARBALL= -DDIR= -DTESTS=
file(REMOVE_RECURSE ${DIR})
file(MAKE_DIRECTORY ${DIR})
file(WRITE ${DIR}/package.json "{ \"name\": \"tagweft-tests\", \"private\": true, \"type\": \"module\" }\n")
execute_process(COMMAND ${NPM} install --offline --no-audit --no-fund --no-save ${TARBALL}
    WORKING_DIRECTORY ${DIR} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "npm install ${TARBALL}: ${status}")
endif()
file(GLOB tests ${TESTS}/*.mjs)
file(COPY ${tests} DESTINATION ${DIR})
