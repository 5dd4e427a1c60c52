# Settings shared by every target of the project, and the one helper that adds a test.

option(VALDREM_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
# The fuzz preset: the libFuzzer targets of fuzz/ alone (clang), under the sanitizers, over the
# engine, the caller protocol and the string helpers as the product builds them.
option(VALDREM_FUZZ "Build the fuzz targets (clang, libFuzzer) and nothing else" OFF)
# Source-based coverage of a corpus (tools/fuzz-coverage.sh, docs/reliability.md).
option(VALDREM_FUZZ_COVERAGE "With VALDREM_FUZZ: instrument for llvm-cov" OFF)

# Every build computes the same doubles: no contraction into fused multiply-adds, and SSE2 (not
# the x87 unit with its 80-bit registers) on 32-bit x86.
add_compile_options(-Wall -Wextra -ffp-contract=off)
if(CMAKE_SYSTEM_PROCESSOR STREQUAL "x86")
  add_compile_options(-msse2 -mfpmath=sse)
endif()

if(WIN32)
  add_compile_definitions(UNICODE _UNICODE NOMINMAX WIN32_LEAN_AND_MEAN _WIN32_WINNT=0x0601)
  # Everything that runs under Wine (the DLL and the test programs) lives in one folder, so that a
  # test finds the DLL the way the terminal does: by name, beside the program.
  set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
  set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
  # No MinGW runtime DLL at run time.
  add_link_options(-static -static-libgcc -static-libstdc++)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/tools/wine-run.sh)
endif()

if(VALDREM_SANITIZE OR VALDREM_FUZZ)
  set(_sanitize -fsanitize=address,undefined,float-cast-overflow,float-divide-by-zero
                -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_compile_options(${_sanitize})
  add_link_options(${_sanitize})
endif()

if(VALDREM_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "The fuzz targets need clang (libFuzzer): cmake --preset fuzz")
  endif()
  # The code under test is instrumented for the fuzzer's coverage; the fuzz programs link
  # libFuzzer's driver (fuzz/).
  add_compile_options(-fsanitize=fuzzer-no-link)
  if(VALDREM_FUZZ_COVERAGE)
    add_compile_options(-fprofile-instr-generate -fcoverage-mapping)
    add_link_options(-fprofile-instr-generate)
  endif()
endif()

# Windows tests run only in the 64-bit build (32-bit programs cannot execute on this machine).
if(WIN32 AND CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(VALDREM_WINDOWS_TESTS ON)
else()
  set(VALDREM_WINDOWS_TESTS OFF)
endif()

# valdrem_add_test(<name> SOURCES <files...> LIBS <targets...>)
# One GoogleTest program, registered with CTest (natively case by case, under Wine as a whole).
function(valdrem_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  if(WIN32)
    add_test(NAME ${name} COMMAND ${name})
  else()
    include(GoogleTest)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60)
  endif()
endfunction()
