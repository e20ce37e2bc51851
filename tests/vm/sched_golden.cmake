# One golden trace of kvm-run's scheduler mode (run by CTest with cmake -P):
# assembles the listings, runs the first image under the scheduler with every
# message box recorded, and compares the output with the expected text.
#   -DASM=kvm-asm -DRUN=kvm-run     programs ("|" separates an emulator and its arguments)
#   -DDATA=folder -DWORK=folder     listings and expected text; scratch folder
#   -DNAME=main listing -DLISTINGS="a|b" further listings -DARGS="--close-at|7"
# The output is Shift-JIS; it is compared as UTF-8 (iconv), without carriage
# returns, with the scratch folder written as <dir>.
string(REPLACE "|" ";" asm "${ASM}")
string(REPLACE "|" ";" run "${RUN}")
string(REPLACE "|" ";" listings "${NAME}|${LISTINGS}")
string(REPLACE "|" ";" args "${ARGS}")
file(MAKE_DIRECTORY "${WORK}")
foreach(l IN LISTS listings)
  if(l STREQUAL "")
    continue()
  endif()
  execute_process(COMMAND ${asm} "${DATA}/${l}.kasm" -o "${WORK}/${l}.mei"
                  RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "assembling ${l}.kasm failed: ${err}")
  endif()
endforeach()

set(ENV{KESTRUNE_TEST_UI} stdout)
set(ENV{KESTRUNE_TEST_UI_ANSWERS} "${ANSWERS}")
execute_process(COMMAND ${run} -s ${args} "${WORK}/${NAME}.mei"
                OUTPUT_FILE "${WORK}/${NAME}.out" RESULT_VARIABLE rc ERROR_VARIABLE err)
execute_process(COMMAND iconv -f CP932 -t UTF-8 "${WORK}/${NAME}.out"
                OUTPUT_VARIABLE out RESULT_VARIABLE irc)
if(NOT irc EQUAL 0)
  message(FATAL_ERROR "the output is not Shift-JIS")
endif()
string(REPLACE "\r" "" out "${out}")
string(REPLACE "Z:${WORK}" "<dir>" out "${out}")
string(REPLACE "z:${WORK}" "<dir>" out "${out}")
string(REPLACE "${WORK}" "<dir>" out "${out}")
set(out "${out}exit ${rc}\n")
file(READ "${DATA}/${NAME}.txt" expected)
if(NOT out STREQUAL expected)
  file(WRITE "${WORK}/${NAME}.actual.txt" "${out}")
  message(FATAL_ERROR "${NAME}: output differs from ${DATA}/${NAME}.txt\n--- expected\n${expected}--- actual (${WORK}/${NAME}.actual.txt)\n${out}stderr:\n${err}")
endif()
