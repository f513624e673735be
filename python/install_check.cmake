# cmake -DBUILD_DIR=... -DPREFIX=... -DPYTHON=... -DSUBDIR=... -P install_check.cmake
# Installs the build into PREFIX and imports tovconv from there alone, in a
# folder away from the source and build trees.
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
                OUTPUT_QUIET RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "cmake --install failed")
endif()
foreach(file __init__.py _tovconv.pyi py.typed)
  if(NOT EXISTS ${PREFIX}/${SUBDIR}/tovconv/${file})
    message(FATAL_ERROR "${file} is not installed in ${PREFIX}/${SUBDIR}/tovconv")
  endif()
endforeach()
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env PYTHONPATH=${PREFIX}/${SUBDIR} PYTHONDONTWRITEBYTECODE=1
          ${PYTHON} -c "import tovconv, sys; r = tovconv.convert(tovconv.template(2)); assert r.exit_status == 0 and tovconv.read(r.records).gears == 2; print(tovconv.__file__)"
  WORKING_DIRECTORY ${PREFIX}
  OUTPUT_VARIABLE where RESULT_VARIABLE failed)
if(failed OR NOT where MATCHES "^${PREFIX}/")
  message(FATAL_ERROR "tovconv does not import from ${PREFIX}/${SUBDIR}: ${where}")
endif()
