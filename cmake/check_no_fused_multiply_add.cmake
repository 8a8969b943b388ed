# Fails when the machine code of an archive or object holds a fused
# multiply-add, which rounds a * b + c once where the arithmetic must round
# twice: x86-64's FMA3 and FMA4 forms (vfmadd..., vfmsub..., vfnmadd...,
# vfnmsub..., vfmaddsub...), AArch64's scalar fmadd, fmsub, fnmadd, fnmsub and
# vector fmla, fmls.
#
#   cmake -DOBJDUMP=objdump -DFILE=libplate_core.a -P check_no_fused_multiply_add.cmake
if(NOT OBJDUMP OR NOT FILE)
  message(FATAL_ERROR "usage: cmake -DOBJDUMP=... -DFILE=... -P ${CMAKE_CURRENT_LIST_FILE}")
endif()
execute_process(COMMAND "${OBJDUMP}" -d --no-show-raw-insn "${FILE}"
  OUTPUT_VARIABLE code ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} failed on ${FILE}: ${errors}")
endif()
# Something must have been disassembled, or the check proves nothing.
# GNU objdump puts a tab after the address, llvm-objdump blanks and a tab.
string(REGEX MATCHALL "\n *[0-9a-f]+: *\t" instructions "${code}")
list(LENGTH instructions instruction_count)
if(instruction_count LESS 100)
  message(FATAL_ERROR "${OBJDUMP} found only ${instruction_count} instructions in ${FILE}")
endif()
string(REGEX MATCHALL "\n *[0-9a-f]+: *\tv?fn?m(add|sub|la|ls)[a-z0-9.]*[ \t][^\n]*" fused "${code}")
if(fused)
  list(LENGTH fused fused_count)
  string(REPLACE ";" "" listing "${fused}")
  message(FATAL_ERROR "${FILE}: ${fused_count} fused multiply-add instructions:${listing}")
endif()
message(STATUS "no fused multiply-add among ${instruction_count} instructions of ${FILE}")
