# cmake -DNM=... -DMODULE=... -DOUTPUT=... -P DynamicList.cmake
# Writes a linker dynamic list of every symbol in the module's dynamic table:
# what the executable must export for the module, the core it calls and the
# inline and template code both hold one copy of. Nothing else is exported.
execute_process(COMMAND ${NM} -D --format=posix ${MODULE} OUTPUT_VARIABLE table RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "nm could not read ${MODULE}")
endif()
# "name[@version] type [value size]" a line: the name alone, its version cut.
string(REGEX REPLACE "([^ \n@]+)(@[^ \n]*)? [^\n]*\n" "  \\1;\n" body "${table}")
set(text "{\n${body}};\n")
if(EXISTS ${OUTPUT})
  file(READ ${OUTPUT} old)
endif()
# Rewritten only when it changes, so that the executable is relinked only then.
if(NOT old STREQUAL text)
  file(WRITE ${OUTPUT} "${text}")
endif()
