# Installs the validators of the SARIF, JUnit and profile outputs into a folder of the
# build tree, as the lock file pins them (npm ci), unless that folder already holds this
# lock's install; and checks that node and xmllint are there. A validator that is missing fails
# the tests that need it: none is skipped.
#   cmake -DSOURCE=<this folder> -DTARGET=<folder> -DNPM=<npm> -DNODE=<node>
#         -DXMLLINT=<xmllint> -P install.cmake
foreach(program NPM NODE XMLLINT)
  if(NOT ${program} OR NOT EXISTS "${${program}}")
    message(FATAL_ERROR "${program} is missing: scripts/install-deps.sh installs it")
  endif()
endforeach()
file(MAKE_DIRECTORY ${TARGET})
set(scripts ${SOURCE}/validate-sarif.js ${SOURCE}/render-page.js)
set(installed ${TARGET}/installed-package-lock.json)
if(EXISTS ${installed} AND EXISTS ${TARGET}/node_modules)
  file(SHA256 ${installed} before)
  file(SHA256 ${SOURCE}/package-lock.json now)
  if(before STREQUAL now)
    file(COPY ${scripts} DESTINATION ${TARGET})
    return()
  endif()
endif()
file(REMOVE ${installed})
file(COPY ${SOURCE}/package.json ${SOURCE}/package-lock.json ${SOURCE}/.npmrc ${scripts}
     DESTINATION ${TARGET})
execute_process(COMMAND ${NPM} ci --no-audit --no-fund WORKING_DIRECTORY ${TARGET}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "npm ci failed (${status}):\n${out}\n${err}")
endif()
file(COPY_FILE ${SOURCE}/package-lock.json ${installed})
