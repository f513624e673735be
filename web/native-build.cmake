# Configures the native build folder when it is new (as the default preset
# does), then builds the programs the web tests run.  -DSOURCE_DIR= -DBINARY_DIR=
function(run)
  execute_process(COMMAND ${ARGV} WORKING_DIRECTORY ${SOURCE_DIR} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "failed: ${ARGV}")
  endif()
endfunction()
if(NOT EXISTS ${BINARY_DIR}/CMakeCache.txt)
  run(${CMAKE_COMMAND} --preset default -B ${BINARY_DIR})
endif()
run(${CMAKE_COMMAND} --build ${BINARY_DIR} --target tovconv tovdump tovconv_write_inputs
    tovconv_sine_cosine_table
    --parallel 6)
