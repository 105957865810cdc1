# cmake -DPROGRAM=... -DARGUMENTS=a;b -DOUTPUT=file -P RunToFile.cmake
# Runs PROGRAM with ARGUMENTS and writes its standard output to OUTPUT; fails the build
# when the program fails.
execute_process(COMMAND ${PROGRAM} ${ARGUMENTS}
  OUTPUT_FILE ${OUTPUT}.part
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE ${OUTPUT}.part)
  message(FATAL_ERROR "${PROGRAM} ${ARGUMENTS}: ${status}")
endif()
file(RENAME ${OUTPUT}.part ${OUTPUT})
