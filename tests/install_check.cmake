# Installs the build into a fresh prefix and checks that the program's folder runs as it is:
# exactly the program, its scanner manager and the help text, every library they need found,
# no run path into the build folder, and the installed program (started through the link in
# bin, and again from a copy of the folder moved elsewhere) reads the help text and loads the
# manager beside itself.
#   cmake -DBUILD=<build folder> -DWORK=<scratch folder> -DINSTALL_DIR=<folder under the prefix>
#         -DHELP=<res/help000.dat> -DPROBE=<install_probe> -P install_check.cmake
foreach(var BUILD WORK INSTALL_DIR HELP PROBE)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "${var} is not set")
  endif()
endforeach()

file(REMOVE_RECURSE ${WORK})
set(prefix ${WORK}/prefix)
set(ENV{DESTDIR} "")
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${prefix}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed:\n${out}")
endif()

if(IS_ABSOLUTE ${INSTALL_DIR})
  message(FATAL_ERROR "the check needs a folder under the prefix, not ${INSTALL_DIR}")
endif()
set(folder ${prefix}/${INSTALL_DIR})

# exactly the three files
file(GLOB installed RELATIVE ${folder} ${folder}/*)
list(SORT installed)
if(NOT installed STREQUAL "help000.dat;kurvex;libkurvex_twain_dsm.so")
  message(FATAL_ERROR "${folder} holds '${installed}', not the program, its manager and its help text")
endif()
file(SHA256 ${HELP} want)
file(SHA256 ${folder}/help000.dat got)
if(NOT want STREQUAL got)
  message(FATAL_ERROR "the installed help000.dat differs from ${HELP}")
endif()

# the link in bin names the program in its folder
set(start ${folder}/kurvex)
if(NOT INSTALL_DIR STREQUAL "bin")
  set(start ${prefix}/bin/kurvex)
  if(NOT IS_SYMLINK ${start})
    message(FATAL_ERROR "${start} is no link")
  endif()
  file(REAL_PATH ${start} target)
  file(REAL_PATH ${folder}/kurvex program)
  if(NOT target STREQUAL program)
    message(FATAL_ERROR "${start} leads to ${target}, not ${program}")
  endif()
endif()

# every library resolves, and no run path leads back into the build folder
find_program(READELF readelf REQUIRED)
foreach(file kurvex libkurvex_twain_dsm.so)
  execute_process(COMMAND ldd ${folder}/${file} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0 OR out MATCHES "not found")
    message(FATAL_ERROR "ldd ${file}:\n${out}")
  endif()
  execute_process(COMMAND ${READELF} -d ${folder}/${file} OUTPUT_VARIABLE out)
  string(REGEX MATCHALL "\\((RPATH|RUNPATH)\\)[^\n]*" paths "${out}")
  foreach(path ${paths})
    if(path MATCHES "${BUILD}")
      message(FATAL_ERROR "${file} looks for libraries in the build folder: ${path}")
    endif()
  endforeach()
endforeach()

# the installed program finds its files beside itself, also once the folder has moved
file(COPY ${folder}/ DESTINATION ${WORK}/moved/kurvex)
foreach(run "${start};${folder}" "${WORK}/moved/kurvex/kurvex;${WORK}/moved/kurvex")
  list(GET run 0 program)
  list(GET run 1 beside)
  execute_process(COMMAND ${PROBE} ${program} ${beside} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out
    TIMEOUT 240)
  message(STATUS "${out}")
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${program} did not start with its files beside it (${rc})")
  endif()
endforeach()
file(REMOVE_RECURSE ${WORK})
