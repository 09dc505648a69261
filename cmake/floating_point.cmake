# One arithmetic on every build, so that a port gives the same bytes
# everywhere: doubles are rounded after every operation, never fused or kept
# wider.
#  - No contraction of a multiply and an add into one fused operation, which
#    a compiler may otherwise do when it targets a processor that has it.
#  - 32-bit x86 computes in SSE2 registers like x86_64. GCC's i686 default is
#    the x87 unit, whose 80-bit intermediates round close calls differently
#    and so pick other candidates. Windows 8 and later require SSE2, and
#    every x86 processor since the Pentium 4 and the Athlon 64 has it.
# ORVELLE_X86_FPMATH=387 builds the x87 arithmetic on purpose, to show what
# the tests catch; nothing shipped is built that way.
set(ORVELLE_X86_FPMATH "sse" CACHE STRING "Floating-point unit of a 32-bit x86 build: sse or 387")
set_property(CACHE ORVELLE_X86_FPMATH PROPERTY STRINGS sse 387)
if(NOT ORVELLE_X86_FPMATH MATCHES "^(sse|387)$")
  message(FATAL_ERROR "ORVELLE_X86_FPMATH must be sse or 387, not '${ORVELLE_X86_FPMATH}'")
endif()

add_compile_options(-ffp-contract=off)

if(CMAKE_SIZEOF_VOID_P EQUAL 4 AND CMAKE_SYSTEM_PROCESSOR MATCHES "^([iI][3-6]86|x86|X86|x86_64|AMD64|amd64)$")
  if(ORVELLE_X86_FPMATH STREQUAL "sse")
    add_compile_options(-msse2 -mfpmath=sse)
  else()
    add_compile_options(-mfpmath=387)
  endif()
elseif(ORVELLE_X86_FPMATH STREQUAL "387")
  message(FATAL_ERROR "ORVELLE_X86_FPMATH=387 applies to a 32-bit x86 build only")
endif()
