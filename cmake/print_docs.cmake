# Writes what `PROGRAM --print-docs FORMAT` prints to OUTPUT, failing the build
# when the program fails (cmake -P, from vantrel_docs in src/docs).
execute_process(COMMAND ${PROGRAM} --print-docs ${FORMAT} OUTPUT_FILE ${OUTPUT}.part RESULT_VARIABLE failed)
if(failed)
  file(REMOVE ${OUTPUT}.part)
  message(FATAL_ERROR "${PROGRAM} --print-docs ${FORMAT} failed: ${failed}")
endif()
file(RENAME ${OUTPUT}.part ${OUTPUT})
