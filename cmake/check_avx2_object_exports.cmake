# Fails unless the object compiled for AVX2 defines exactly one external
# symbol, its lockstep routine, and no weak ones. An inline function or
# template with external linkage compiled there would be AVX2 code that the
# linker may pick for every caller, also on processors without AVX2.
#
#   cmake -DNM=nm -DOBJECTS="a.o;b.o" -P check_avx2_object_exports.cmake
foreach(object IN LISTS OBJECTS)
  if(object MATCHES "lockstep_avx2\\.cpp\\.o(bj)?$")
    set(avx2_object "${object}")
  endif()
endforeach()
if(NOT avx2_object)
  message(FATAL_ERROR "no lockstep_avx2 object among ${OBJECTS}")
endif()
execute_process(COMMAND "${NM}" --defined-only --extern-only "${avx2_object}"
  OUTPUT_VARIABLE symbols RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${avx2_object}")
endif()
string(REGEX MATCHALL "[^\n]+" lines "${symbols}")
list(LENGTH lines count)
if(NOT count EQUAL 1 OR NOT symbols MATCHES " T _?_Z20lockstep_trials_avx2")
  message(FATAL_ERROR "${avx2_object} must define lockstep_trials_avx2 alone:\n${symbols}")
endif()
message(STATUS "${avx2_object} defines its routine alone")
