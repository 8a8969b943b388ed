# Fails unless each object compiled for AVX2 or AVX-512 defines exactly one
# external symbol, its lockstep routine, and no weak ones. An inline function
# or template with external linkage compiled there would be AVX2 or AVX-512
# code that the linker may pick for every caller, also on processors without
# those instructions.
#
#   cmake -DNM=nm -DOBJECTS="a.o;b.o" -P check_avx2_object_exports.cmake
set(routines
  "lockstep_avx2\\.cpp\\.o(bj)?$" "_Z20lockstep_trials_avx2"
  "lockstep_cases_avx2\\.cpp\\.o(bj)?$" "_Z19lockstep_cases_avx2"
  "lockstep_cases_avx512\\.cpp\\.o(bj)?$" "_Z21lockstep_cases_avx512")
list(LENGTH routines length)
math(EXPR last "${length} - 1")
foreach(index RANGE 0 ${last} 2)
  math(EXPR symbol_index "${index} + 1")
  list(GET routines ${index} object_pattern)
  list(GET routines ${symbol_index} symbol)
  set(wide_object "")
  foreach(object IN LISTS OBJECTS)
    if(object MATCHES "${object_pattern}")
      set(wide_object "${object}")
    endif()
  endforeach()
  if(NOT wide_object)
    message(FATAL_ERROR "no object matching ${object_pattern} among ${OBJECTS}")
  endif()
  execute_process(COMMAND "${NM}" --defined-only --extern-only "${wide_object}"
    OUTPUT_VARIABLE symbols RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${NM} failed on ${wide_object}")
  endif()
  string(REGEX MATCHALL "[^\n]+" lines "${symbols}")
  list(LENGTH lines count)
  if(NOT count EQUAL 1 OR NOT symbols MATCHES " T _?${symbol}")
    message(FATAL_ERROR "${wide_object} must define ${symbol} alone:\n${symbols}")
  endif()
  message(STATUS "${wide_object} defines its routine alone")
endforeach()
