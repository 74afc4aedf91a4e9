# Compiler flags shared by every target.
#
# The scene file's numbers are a byte-exact contract, so floating point must be evaluated
# exactly as written: no contraction into fused multiply-adds, no fast-math, no tuning for the
# build machine, and SSE2 rather than x87 on 32-bit x86 (x87 keeps excess precision).
add_compile_options(-Wall -Wextra -ffp-contract=off -fno-fast-math)
if(RIGMINT_WERROR)
  add_compile_options(-Werror)
endif()

if(CMAKE_SIZEOF_VOID_P EQUAL 4 AND CMAKE_SYSTEM_PROCESSOR MATCHES "^(i[3-6]86|x86|X86|AMD64|x86_64)$")
  add_compile_options(-msse2 -mfpmath=sse)
  # Arguments go to the stack through a frame made once per function rather than by pushes: a
  # double pushed from memory as two 32-bit halves and then read whole by the callee waits for
  # both stores to complete, a stall in every call of the scene's geometry and number formatting
  # (the moves write it whole). Code generation only; the arithmetic is the same.
  add_compile_options(-mno-push-args -maccumulate-outgoing-args)
endif()

# On Windows the module and rigmint.exe carry their own copy of the compiler's runtime, so they
# need no DLL beyond those the system ships.
if(MINGW)
  add_link_options(-static-libgcc -static-libstdc++)
elseif(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND NOT RIGMINT_SANITIZE)
  # On Linux too, for the module and rigmint only (plugin/module/, program/): a run then
  # loads no libstdc++ and libgcc_s, which is most of the start-up of converting a small file. The tests
  # and benchmarks keep the shared runtime, which the libraries they link were built against.
  # Only C types cross between rigmint and the module, so each may have its own copy.
  set(RIGMINT_STATIC_RUNTIME -static-libgcc -static-libstdc++)
endif()

if(RIGMINT_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# Coverage for libFuzzer in every library the fuzz targets link; the targets add the fuzzer's
# main themselves.
if(RIGMINT_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
