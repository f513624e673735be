# A header-only library installed under the system include folder, put on
# the include path by itself: a build folder holding one link to its header
# folder. The system folder as a whole must stay off the path, since a cross
# build (WebAssembly) would then pick up the host's C library headers.
#
# tovconv_header_only(<name> <header folder> <a header in it> [definitions...])
# defines the INTERFACE target tovconv_<name>.
function(tovconv_header_only name folder probe)
  if(NOT EXISTS ${folder}/${probe})
    message(FATAL_ERROR "${name}: ${folder}/${probe} not found (Debian: see .ci/run)")
  endif()
  get_filename_component(leaf ${folder} NAME)
  set(links ${CMAKE_BINARY_DIR}/header-links/${name})
  file(MAKE_DIRECTORY ${links})
  file(CREATE_LINK ${folder} ${links}/${leaf} SYMBOLIC)
  add_library(tovconv_${name} INTERFACE)
  target_include_directories(tovconv_${name} SYSTEM INTERFACE ${links})
  if(ARGN)
    target_compile_definitions(tovconv_${name} INTERFACE ${ARGN})
  endif()
endfunction()
