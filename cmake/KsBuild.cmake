# Compiler settings shared by every target, and the helpers that declare tests.

# Floating point: no contraction into fused operations and no fast-math, so
# results agree between the native and the Windows build.
set(KS_COMMON_FLAGS -Wall -Wextra -Wno-unused-parameter -ffp-contract=off)

if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # Sources are UTF-8; the system's Japanese texts are compiled to Shift-JIS.
  list(APPEND KS_COMMON_FLAGS -finput-charset=UTF-8 -fexec-charset=CP932)
endif()

if(KS_WINDOWS)
  add_compile_definitions(NOMINMAX _WIN32_WINNT=0x0601 WINVER=0x0601)
  add_link_options(-static -static-libgcc -static-libstdc++)
elseif(KS_FUZZ)
  # Coverage instrumentation for every library; the fuzzer targets add the driver.
  # Every sanitizer report stops the run (clang's undefined set already holds
  # the float-cast check), so libFuzzer records it as a crash.
  set(KS_FUZZ_SANITIZE -fsanitize=address,undefined -fno-sanitize-recover=all)
  # The ignore list's hash joins the flags, so that a change of the list
  # compiles everything again (the compiler reads the file, ninja does not).
  set(KS_FUZZ_IGNORE ${CMAKE_SOURCE_DIR}/cmake/fuzz-coverage-ignore.txt)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${KS_FUZZ_IGNORE})
  file(SHA1 ${KS_FUZZ_IGNORE} KS_FUZZ_IGNORE_HASH)
  string(SUBSTRING ${KS_FUZZ_IGNORE_HASH} 0 12 KS_FUZZ_IGNORE_HASH)
  add_compile_options(-fsanitize=fuzzer-no-link ${KS_FUZZ_SANITIZE} -fno-omit-frame-pointer
    -fsanitize-coverage-ignorelist=${KS_FUZZ_IGNORE} -DKS_FUZZ_IGNORE_LIST=${KS_FUZZ_IGNORE_HASH})
  # ccache does not read the list either (and leaves the definition out of
  # its hash when it hashes preprocessed text): it hashes the list as an
  # extra input of every compile.
  foreach(lang C CXX)
    if(CMAKE_${lang}_COMPILER_LAUNCHER MATCHES "ccache")
      set(CMAKE_${lang}_COMPILER_LAUNCHER env CCACHE_EXTRAFILES=${KS_FUZZ_IGNORE} ${CMAKE_${lang}_COMPILER_LAUNCHER})
    endif()
  endforeach()
  add_link_options(${KS_FUZZ_SANITIZE})
elseif(KS_SANITIZE)
  # GCC's undefined set leaves out float-to-integer casts out of range; add them.
  set(KS_SANITIZE_FLAGS -fsanitize=address,undefined,float-cast-overflow -fno-sanitize-recover=undefined,float-cast-overflow
      -fno-omit-frame-pointer)
  add_compile_options(${KS_SANITIZE_FLAGS})
  add_link_options(${KS_SANITIZE_FLAGS})
endif()
add_compile_options("$<$<COMPILE_LANGUAGE:C,CXX>:${KS_COMMON_FLAGS}>")

if(NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
  set(CMAKE_BUILD_TYPE RelWithDebInfo CACHE STRING "" FORCE)
endif()

# GoogleTest from the machine's sources, built by each build with its own compiler.
set(KS_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources")
function(ks_use_gtest)
  if(TARGET gtest)
    return()
  endif()
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
  add_subdirectory(${KS_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/_gtest EXCLUDE_FROM_ALL)
  # Our warning and charset flags must not reach GoogleTest's own sources.
  foreach(t gtest gtest_main)
    set_property(TARGET ${t} PROPERTY COMPILE_OPTIONS "")
  endforeach()
  # Our own main: on Windows it leaves a trace when a test program dies.
  add_library(ks_test_main STATIC ${CMAKE_SOURCE_DIR}/tests/support/test_main.cpp)
  target_link_libraries(ks_test_main PUBLIC gtest)
endfunction()

# ks_test(NAME name SOURCES ... [LIBS ...] [WINDOWS_ONLY] [NATIVE_ONLY] [LABELS ...]
#         [TIMEOUT seconds] [SHARDS n])
# Declares a GoogleTest program and registers it with CTest. In the Windows build
# CTest runs it through the Wine wrapper (CMAKE_CROSSCOMPILING_EMULATOR).
# SHARDS n registers it n times as name_shard0 ... (GoogleTest's own sharding),
# each running a part of its cases, so a long program runs on several cores.
function(ks_test)
  cmake_parse_arguments(T "WINDOWS_ONLY;NATIVE_ONLY" "NAME;TIMEOUT;SHARDS" "SOURCES;LIBS;LABELS" ${ARGN})
  if(T_WINDOWS_ONLY AND NOT KS_WINDOWS)
    return()
  endif()
  if(T_NATIVE_ONLY AND KS_WINDOWS)
    return()
  endif()
  if(KS_FUZZ)
    return()
  endif()
  ks_use_gtest()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} gtest ks_test_main)
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  if(T_SHARDS)
    math(EXPR last "${T_SHARDS} - 1")
    foreach(i RANGE ${last})
      add_test(NAME ${T_NAME}_shard${i} COMMAND ${T_NAME} --gtest_color=no)
      set_tests_properties(${T_NAME}_shard${i} PROPERTIES TIMEOUT ${T_TIMEOUT} LABELS "${T_LABELS}"
        ENVIRONMENT "GTEST_TOTAL_SHARDS=${T_SHARDS};GTEST_SHARD_INDEX=${i}")
    endforeach()
  else()
    add_test(NAME ${T_NAME} COMMAND ${T_NAME} --gtest_color=no)
    set_tests_properties(${T_NAME} PROPERTIES TIMEOUT ${T_TIMEOUT} LABELS "${T_LABELS}")
  endif()
endfunction()

# ks_fuzzer(NAME name SOURCES ... [LIBS ...])
# A libFuzzer target, built only in the clang fuzz build. scripts/fuzz.sh runs
# each one for a bounded time on the seed corpus in tests/fuzz/<name>.
function(ks_fuzzer)
  cmake_parse_arguments(F "" "NAME" "SOURCES;LIBS" ${ARGN})
  if(NOT KS_FUZZ)
    return()
  endif()
  add_executable(${F_NAME} ${F_SOURCES})
  target_compile_options(${F_NAME} PRIVATE -fsanitize=fuzzer ${KS_FUZZ_SANITIZE})
  target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer ${KS_FUZZ_SANITIZE})
  target_link_libraries(${F_NAME} PRIVATE ${F_LIBS})
endfunction()

# ks_library(name SOURCES...) declares a static library whose headers are reached
# from the source root (#include "base/dstring.h").
function(ks_library name)
  add_library(${name} STATIC ${ARGN})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
endfunction()
include(KsDeps)
include(KsRunLoop)
