# Installs the page's npm packages when node_modules is missing or older
# than package-lock.json.  -DNPM= -DPAGE_DIR=
set(stamp ${PAGE_DIR}/node_modules/.package-lock.json)
if(NOT EXISTS ${stamp} OR ${PAGE_DIR}/package-lock.json IS_NEWER_THAN ${stamp})
  execute_process(COMMAND ${NPM} ci --no-audit --no-fund WORKING_DIRECTORY ${PAGE_DIR}
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "npm ci failed in ${PAGE_DIR}")
  endif()
endif()
