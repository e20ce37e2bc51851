# How the script machine's run loop (vm/vminstr.cpp) is compiled, in every
# target that compiles it.
#
# The run loop is one large function that dispatches through indirect jumps.
# With GCC:
#  - -fno-crossjumping keeps GCC from merging the dispatch that ends every
#    route back into one shared indirect jump;
#  - where the routes and their branches lie in the code decides much of its
#    speed, and GCC can only lay them out well when it knows which ones run.
#    So the run loop is compiled profile-guided: vm_train
#    (tests/vm/bench/train) is an instrumented copy of the machine that runs
#    training listings of its own (never the benchmark's workloads) at build
#    time, and the build compiles the run loop on the counts it leaves. The Windows product and the native
#    benchmarks are built this way; the native library, which carries the
#    sanitizers, and the fuzz build are not.
option(KS_RUN_LOOP_PROFILE "Compile the script machine's run loop on a trained profile (GCC)" ON)
set(KS_RUN_LOOP_SOURCE ${CMAKE_SOURCE_DIR}/vm/vminstr.cpp)
# The counts: vm_train writes <this>.gcda, which the profile-guided compiles read.
set(KS_RUN_LOOP_COUNTS ${CMAKE_BINARY_DIR}/profile/runloop)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND KS_RUN_LOOP_PROFILE AND NOT KS_FUZZ)
  set(KS_RUN_LOOP_TRAINED ON)
else()
  set(KS_RUN_LOOP_TRAINED OFF)
endif()

# ks_run_loop_options(DIRECTORY MODE): the run loop's options for the targets
# declared in DIRECTORY. MODE is PLAIN, TRAIN (the instrumented copy) or
# TRAINED (compiled on the counts; PLAIN when the build trains no profile).
function(ks_run_loop_options dir mode)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    return()
  endif()
  set(options -fno-crossjumping)
  if(KS_RUN_LOOP_TRAINED AND mode STREQUAL "TRAIN")
    # -dumpbase names the counts file itself, so that every compile of the
    # run loop, whatever its object's path, finds the one file.
    list(APPEND options -fprofile-generate -dumpbase ${KS_RUN_LOOP_COUNTS})
  elseif(KS_RUN_LOOP_TRAINED AND mode STREQUAL "TRAINED")
    # Functions the training never ran keep the usual optimization; without
    # -fprofile-partial-training GCC would compile them for size.
    list(APPEND options -fprofile-use -fprofile-partial-training -dumpbase ${KS_RUN_LOOP_COUNTS})
    set_property(SOURCE ${KS_RUN_LOOP_SOURCE} DIRECTORY ${dir} APPEND PROPERTY
      OBJECT_DEPENDS ${KS_RUN_LOOP_COUNTS}.gcda)
  endif()
  set_property(SOURCE ${KS_RUN_LOOP_SOURCE} DIRECTORY ${dir} APPEND PROPERTY COMPILE_OPTIONS ${options})
endfunction()
