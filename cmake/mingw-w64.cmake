# Cross-compiling for 64-bit Windows with Debian's mingw-w64 (POSIX thread model,
# which std::thread needs). Used by scripts/windows-check.sh (test runner with
# static runtimes) and, through cmake/mingw-w64-dll.cmake, by the Windows
# libraries and program (scripts/windows-deps.sh, scripts/windows-package.sh).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
# The folder the Windows libraries are installed into, when building against them.
if(DEFINED ENV{VELLARO_WINDOWS_PREFIX})
  list(PREPEND CMAKE_FIND_ROOT_PATH "$ENV{VELLARO_WINDOWS_PREFIX}")
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
if(NOT VELLARO_MINGW_SHARED_RUNTIME)
  # Executables that run without mingw's own DLLs beside them.
  set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
endif()
