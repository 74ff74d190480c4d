# cmake -DNM=... -DMODULE=... -DOUTPUT=... [-DSTDCXX=... -DKEEP=...] -P DynamicList.cmake
# Writes a linker dynamic list of every symbol in the module's dynamic table:
# what the executable must export for the module, the core it calls and the
# inline and template code both hold one copy of. Nothing else is exported.
# With STDCXX (the shared C++ library), also writes KEEP, a linker script
# naming what the module takes from that library, so that an executable
# linked with the static C++ library holds it for the module as well.
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND ${NM} -D --format=posix ${MODULE} OUTPUT_VARIABLE table RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "nm could not read ${MODULE}")
endif()

# Rewritten only when it changes, so that the executable is relinked only then.
function(write_if_changed path text)
  if(EXISTS ${path})
    file(READ ${path} old)
  endif()
  if(NOT old STREQUAL text)
    file(WRITE ${path} "${text}")
  endif()
endfunction()

# "name[@version] type [value size]" a line: the name alone, its version cut.
string(REGEX REPLACE "([^ \n@]+)(@[^ \n]*)? [^\n]*\n" "  \\1;\n" body "${table}")
write_if_changed(${OUTPUT} "{\n${body}};\n")

if(STDCXX)
  execute_process(COMMAND ${NM} -D --defined-only --format=posix ${STDCXX} OUTPUT_VARIABLE library
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "nm could not read ${STDCXX}")
  endif()
  string(REGEX REPLACE "([^ \n@]+)(@[^ \n]*)? [^\n]*\n" "\\1;" defined "${library}")
  string(REGEX MATCHALL "[^ \n@]+(@[^ \n]*)? [Uw]" undefined "${table}")
  set(names)
  foreach(entry IN LISTS undefined)
    string(REGEX REPLACE "[@ ].*" "" name "${entry}")
    list(APPEND names ${name})
  endforeach()
  list(REMOVE_DUPLICATES defined)
  set(taken)
  foreach(name IN LISTS names)
    if(name IN_LIST defined)
      string(APPEND taken "  ${name}\n")
    endif()
  endforeach()
  write_if_changed(${KEEP} "EXTERN(\n${taken})\n")
endif()
