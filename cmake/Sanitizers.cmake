# Optional instrumented builds (scripts/sanitize.sh, scripts/fuzz.sh).
#   VELLARO_SANITIZE: every target with AddressSanitizer and UndefinedBehaviorSanitizer.
#   VELLARO_FUZZ:     libFuzzer targets in fuzz/ (Clang only); the libraries they
#                     test are instrumented for coverage as well.
option(VELLARO_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(VELLARO_FUZZ "Build the libFuzzer targets (Clang)" OFF)

if(VELLARO_SANITIZE OR VELLARO_FUZZ)
  if(MSVC)
    message(FATAL_ERROR "The sanitizer and fuzz builds need GCC or Clang")
  endif()
  # Any finding stops the program, so that a test or a fuzz run fails on it.
  # Line tables are all a finding's stack needs; full debug information would
  # make the instrumented tree twice the size of the plain one.
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all
                      -fno-omit-frame-pointer -g1)
  add_link_options(-fsanitize=address,undefined)
endif()

if(VELLARO_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "VELLARO_FUZZ needs Clang (CXX=clang++)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
