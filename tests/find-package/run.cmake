# Installs the build tree into a fresh prefix, then configures, builds and
# runs the consumer project against the installed package.
#   -DBUILD_DIR= -DWORK_DIR= -DSAMPLE= -DGENERATOR= -DCXX= -DCXX_FLAGS=
foreach(var BUILD_DIR WORK_DIR SAMPLE GENERATOR CXX)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "${var} is not set")
  endif()
endforeach()

set(prefix ${WORK_DIR}/prefix)
set(build ${WORK_DIR}/build)
file(REMOVE_RECURSE ${WORK_DIR})

function(run)
  execute_process(COMMAND ${ARGV} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "failed (${status}): ${ARGV}\n${out}\n${err}")
  endif()
  set(last_output "${out}" PARENT_SCOPE)
endfunction()

run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
foreach(file bin/tovconv bin/tovdump include/tovconv/tovconv.h include/tovconv/core/failure.h
             share/man/man1/tovconv.1 share/man/man1/tovdump.1)
  if(NOT EXISTS ${prefix}/${file})
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()
# Only the public face: no header of the tovconv program or of the library's
# insides.
foreach(file include/tovconv/driver include/tovconv/dump/decode.h include/tovconv/sections/convert.h)
  if(EXISTS ${prefix}/${file})
    message(FATAL_ERROR "installed, but not public: ${file}")
  endif()
endforeach()

run(${CMAKE_COMMAND} -S ${CMAKE_CURRENT_LIST_DIR} -B ${build} -G ${GENERATOR}
    -DCMAKE_CXX_COMPILER=${CXX} "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}" -DCMAKE_PREFIX_PATH=${prefix})
run(${CMAKE_COMMAND} --build ${build})
run(${build}/consumer ${SAMPLE})
message(STATUS "${last_output}")
if(NOT last_output MATCHES "converted: 16 records for 3 gears")
  message(FATAL_ERROR "unexpected consumer output: ${last_output}")
endif()
file(REMOVE_RECURSE ${WORK_DIR})
