# Runs the run loop's trainer and checks that it left its counts (see
# KsRunLoop.cmake).
#   cmake -DTRAINER=vm_train -DEMULATOR="wine-run.sh|--prefix|dir" -DLISTINGS=dir
#         -DCOUNTS=runloop.gcda -DLOG=vm_train.log -P KsTrainRunLoop.cmake
# EMULATOR (items joined by "|") runs a Windows trainer; empty for a native one.
# The trainer's output goes to LOG, not to the build's pipe: Wine's services
# outlive the program and would keep a pipe open.
string(REPLACE "|" ";" emulator "${EMULATOR}")
get_filename_component(dir ${COUNTS} DIRECTORY)
file(MAKE_DIRECTORY ${dir})
# Counts accumulate in an existing file: start from none.
file(REMOVE ${COUNTS})
execute_process(COMMAND ${emulator} ${TRAINER} ${LISTINGS}
  INPUT_FILE /dev/null OUTPUT_FILE ${LOG} ERROR_FILE ${LOG} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE ${COUNTS})
  message(FATAL_ERROR "vm_train failed (${status}); its output is in ${LOG}")
endif()
if(NOT EXISTS ${COUNTS})
  message(FATAL_ERROR "vm_train left no counts in ${COUNTS}")
endif()
