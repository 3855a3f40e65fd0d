# Strict IEEE floating point everywhere: clients predict with the same rules,
# so no fast-math and no fused multiply-add contraction.
add_compile_options(-ffp-contract=off -fno-fast-math -fno-strict-aliasing
                    -Wall -Wextra -Wno-unused-parameter -Wno-missing-field-initializers)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_compile_options(-fno-associative-math)
endif()

if(QZ_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
  # Position-dependent test programs: the sanitizers' per-check records would otherwise each
  # carry a load-time relocation, and a test program would be a third larger on disk.
  add_link_options(-no-pie)
endif()

if(QZ_TSAN)
  if(QZ_SANITIZE)
    message(FATAL_ERROR "QZ_TSAN and QZ_SANITIZE cannot be combined")
  endif()
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

if(QZ_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                      -DQZ_FUZZING=1)
  add_link_options(-fsanitize=address,undefined)
endif()

# Link-time optimisation for the optimised builds (the release server and the benchmarks);
# the sanitizer, race and fuzz builds stay without, for build time and clearer reports.
if(NOT QZ_SANITIZE AND NOT QZ_FUZZ AND NOT QZ_TSAN AND NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
  include(CheckIPOSupported)
  check_ipo_supported(RESULT qz_ipo_supported OUTPUT qz_ipo_output LANGUAGES C CXX)
  if(qz_ipo_supported)
    set(CMAKE_INTERPROCEDURAL_OPTIMIZATION ON)
  else()
    message(WARNING "Link-time optimisation is not available: ${qz_ipo_output}")
  endif()
endif()
